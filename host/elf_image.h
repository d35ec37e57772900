// The checks the native loader makes of a module file's ELF image before the
// dynamic loader maps it. The dynamic loader trusts the file: a table that lies
// past the end of the file (a copy that did not finish) has it touch pages that
// are not there, which kills the process, and a relocation or symbol that
// points outside the mapped segments has it write, or the host read, anywhere.
// So everything the dynamic loader and the host read of the file is checked
// against the file first:
//
//   the ELF header, the program header table and every segment's bytes;
//   the section header table, every section's bytes and the section names;
//   the dynamic section: it ends with DT_NULL inside its segment, and every
//   table it names (strings, symbols, both hash tables, relocations, the
//   init and fini arrays, version tables) lies in the file bytes of a segment;
//   every relocation writes inside a writable segment and names a symbol the
//   symbol table holds; every defined symbol lies inside a segment, and every
//   name in a string table.
//
// What is not checked: the code and data themselves. A library complete in
// every table but damaged inside is code, run by the dynamic loader before the
// host sees anything; gaugehost runs module code in a watched child process.
#pragma once
#include <string>

namespace host::elf {

// "" when the file's image is whole and consistent; else why not, after "not a
// loadable module (": "cut short: the section headers reach past the end of the
// file)", "damaged: relocation 3 writes outside the segments)".
// Called once the file is known to be an ELF file of the host's own class,
// byte order and machine.
std::string check_image(const std::string& path);

}  // namespace host::elf
