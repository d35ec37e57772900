// The loader refuses a bad module file with one message naming the file and the
// failed check, and the command line exits with 2 for it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "host/host.h"
#include "host/module.h"

namespace {

// Only joins the path and does not look for the file, so it also serves the row for a missing
// module.
std::string fixture(const std::string& name) { return std::string(GAUGESET_FIXTURE_DIR "/") + name; }

// One file the loader must refuse. The name labels the row in a failure report, and the check is a
// part of the message, not all of it.
struct RefusalCase {
  const char* name;
  std::string path;
  const char* check;  // text the message must hold
};

// Binary mode and a std::string keep zero bytes intact. The stream is a temporary, closed at the
// end of its statement, so the file is complete before the path is returned.
std::string write_file(const std::string& name, const std::string& bytes) {
  std::string path = std::string(GAUGESET_BINARY_DIR "/fixtures/") + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The first 64 bytes of an x86-64 ELF file of the given type (1 object, 3 library).
std::string elf_header(uint8_t type) {
  std::string h(64, '\0');
  // Seven bytes: the four of the ELF magic, then 64-bit class, little-endian data and version 1.
  // The literal is split after \x7f because the E would otherwise be read as another hex digit.
  h.replace(0, 7, "\x7f" "ELF\x02\x01\x01");
  h[16] = char(type);
  // The low byte of e_machine, 0x3e for x86-64; its high byte stays zero. The header thus matches
  // the processor, and only the type at byte 16 decides the outcome.
  h[18] = 0x3e;
  return h;
}

// A copy of a good fixture with byte `at` of its file set to `value`.
std::string patched_fixture(const std::string& name, size_t at, uint8_t value) {
  std::ifstream in(fixture("fixture_plain.so"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file too short to hold the byte is written unchanged. If the fixture could not be read, the
  // copy is empty and its row fails, because the message then does not speak of another processor.
  if (bytes.size() > at) bytes[at] = char(value);
  return write_file(name, bytes);
}

TEST(Loader, RefusesBadModulesNamingFileAndCheck) {
  // The write_file calls run while this table is built, so the files exist before the first load.
  // The .scn and .txt rows hold the same text but expect different messages, so the scenario hint
  // depends on the file name. The Windows row gives its literal an explicit length of 4, since the
  // zero byte would otherwise end the string early.
  const RefusalCase cases[] = {
      {"missing file", fixture("no_such_module.so"), "cannot open"},
      {"not a module", write_file("not_a_module.so", "just some text\n"), "not a loadable module"},
      {"empty file", write_file("empty.so", ""), "not a loadable module"},
      {"a panel file", write_file("my.panel", "panel \"P\"\nsize 10x10\n"),
       "not a loadable module (a panel file, which gaugehost panel shows, not a shared library)"},
      {"a panel.cfg", write_file("PANEL.CFG", "[Window00]\nfile=bg.bmp\n"),
       "not a loadable module (a panel file, which gaugehost panel shows, not a shared library)"},
      {"a scenario", write_file("throttle.scn", "module throttlequad\n"),
       "not a loadable module (a scenario, which gaugehost play runs, not a shared library)"},
      {"text named as a module", write_file("notes.txt", "module throttlequad\n"),
       "not a loadable module (not a shared library)"},
      {"no Linkage", fixture("fixture_no_linkage.so"), "no export named Linkage"},
      {"wrong module id", fixture("fixture_bad_id.so"), "module id is 0x14, expected 0x13"},
      {"wrong version", fixture("fixture_bad_version.so"), "version is 0x261, expected 0x262"},
      {"wrong table id", fixture("fixture_bad_table.so"), "identifier is 0xE, expected 0x0F"},
      {"a folder", std::string(GAUGESET_BINARY_DIR "/fixtures"), "not a regular file"},
      {"a Windows module", write_file("windows.gau", std::string("MZ\x90\0", 4) + std::string(60, '\0')),
       "a Windows module (.gau)"},
      {"an ELF object, not a library", write_file("object.o", elf_header(1)), "not a shared library"},
      {"truncated ELF", write_file("truncated.so", "\x7f" "ELF\x02"), "not a loadable module"},
      // ELF header byte 18 is the low byte of e_machine (0xB7: 64-bit ARM),
      // byte 4 the class (1: 32-bit).
      {"a library for another processor", patched_fixture("other_machine.so", 18, 0xB7),
       "a shared library for another processor"},
      {"a 32-bit library", patched_fixture("other_class.so", 4, 1), "a shared library for another processor"},
      {"no ImportTable", fixture("fixture_no_import_table.so"), "no export named ImportTable"},
      {"no module_init", fixture("fixture_no_init.so"), "Linkage names no module_init routine"},
      {"no module_deinit", fixture("fixture_no_deinit.so"), "Linkage names no module_deinit routine"},
      {"no gauge header", fixture("fixture_no_header.so"), "Linkage lists no gauge header"},
      {"two gauge headers", fixture("fixture_two_headers.so"), "not one header ended by null"},
      {"no gauge name", fixture("fixture_no_name.so"), "gauge header has no name"},
      {"no element list", fixture("fixture_no_element_list.so"), "gauge header has no element list"},
      {"element list without a root", fixture("fixture_empty_element_list.so"),
       "gauge header has no element list"},
      {"root not a static element", fixture("fixture_needle_root.so"), "root element is not a static image"},
      {"no query routine", fixture("fixture_no_query.so"), "gauge header has no query routine"},
      {"no kill routine", fixture("fixture_no_kill.so"), "gauge header has no kill routine"},
      {"a bitmap that is not a BMP", fixture("fixture_bad_bitmap.so"),
       "bitmap resource 4096 (0x1000) is not a valid bitmap"},
      {"a resource table with a bad magic number", fixture("fixture_bad_resource_magic.so"),
       "resource table has a bad magic number"},
      {"a resource without data", fixture("fixture_resource_without_data.so"), "resource 4096 has no data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host for each row, so no refused load can affect the next one.
    host::Host host;
    try {
      host.load(c.path);
      // Reached only if load returns without throwing. The failure is recorded and the loop goes
      // on to the remaining rows.
      ADD_FAILURE() << "loaded";
    } catch (const host::LoadError& e) {
      std::string message = e.what();
      // Searching backwards from position 0 can match only at the start, so this tests that the
      // message begins with the path, a colon and a space.
      EXPECT_EQ(message.rfind(c.path + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(c.check), std::string::npos) << message;
    }
  }
}

TEST(Loader, CommandLineExitsWithTwoAndOneMessage) {
  std::string bad = write_file("bad_for_cli.so", "not a module");
  std::string command = std::string(GAUGEHOST_EXE) + " info " + bad + " 2>" + bad + ".err";
  // The result is a wait status, not the exit code, so it has to pass WIFEXITED before WEXITSTATUS
  // can be read from it.
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::ifstream err(bad + ".err");
  std::string line, rest;
  std::getline(err, line);
  EXPECT_NE(line.find(bad), std::string::npos) << line;
  // Reading a second line must fail, which shows that standard error held a single line.
  EXPECT_FALSE(std::getline(err, rest)) << "one message only";
}

// A bare name on the command line is a module of the modules folder beside
// gaugehost, else a file: when it is neither, the message says both.
TEST(Loader, ABareNameFoundNowhereSaysWhereItWasLookedUp) {
  const std::string dir = GAUGESET_BINARY_DIR "/fixtures";
  const std::string says = "NoSuchGauge: cannot open the file (no such file); no NoSuchGauge.so or NoSuchGauge.gau in "
                           "the modules folder " GAUGESET_MODULE_DIR " either";
  // The first four rows give a bare name to different commands and expect the same text. The last
  // two have an extension or a folder part, so their messages do not mention the modules folder.
  const struct {
    const char* command;
    std::string message;  // the one line of standard error
  } rows[] = {
      {"info NoSuchGauge", "gaugehost: " + says},
      {"info --tokens NoSuchGauge", "gaugehost: " + says},
      {"render NoSuchGauge -o out.png", "gaugehost: " + says},
      {"lint NoSuchGauge", "gaugehost: " + says},
      {"info NoSuchGauge.so", "gaugehost: NoSuchGauge.so: cannot open the file (no such file)"},
      {"info ./NoSuchGauge", "gaugehost: ./NoSuchGauge: cannot open the file (no such file)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.command);
    // The rows share one error file; the shell's redirection empties it before each command, so no
    // earlier message remains.
    const std::string err = dir + "/bare_name.err";
    const std::string command =
        "cd '" + dir + "' && '" GAUGEHOST_EXE "' " + r.command + " >/dev/null 2>'" + err + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream in(err);
    std::string line, rest;
    std::getline(in, line);
    // Compares the whole line, unlike the refusal table above, so any change of wording in the
    // message has to be made here too.
    EXPECT_EQ(line, r.message);
    EXPECT_FALSE(std::getline(in, rest)) << "one message only: " << rest;
  }
}

TEST(Loader, GoodModuleExposesItsGauge) {
  host::Host host;
  host::Module& module = host.load(fixture("fixture_mouse.so"));
  EXPECT_EQ(module.gauge_name(), "fixture");
  // The list of gauges ends with null, so a module with one gauge has null in its second place.
  EXPECT_EQ(module.linkage()->gauges[1], nullptr);
  // The fixture's own initializer leaves this pointer null, so a value here was written during
  // load, with no gauge placed yet.
  EXPECT_NE(module.import_table()->panels.table, nullptr) << "table written before module_init";
}

}  // namespace
