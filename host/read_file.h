// The files the host reads whole (scenarios, panel layouts, help texts, panel
// pictures), read under a size cap, and only from a regular file: a folder, a
// FIFO (which would block), a device such as /dev/zero (which never ends) or a
// socket is refused before a byte is read.
//
//   std::string text;
//   std::string why = host::read_whole_file(path, 1 << 20, {"a scenario", "cannot read the scenario"}, text);
//   if (!why.empty()) fail(path + ": " + why);   // "is a folder, not a scenario"
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace host {

struct FileKind {
  const char* what;        // "a scenario": in "is a folder, not a scenario"
  const char* unreadable;  // "cannot read the scenario": a file that is not there or will not open
};

// Why a file cannot be opened, for a message's parentheses: "no such file",
// the system's reason (a name too long, a loop of symbolic links, no
// permission to look in its folder), or "" when it is there.
std::string why_unopened(const std::string& path);

// Reads the file into `text`. Returns "" on success, else what is wrong, to
// follow "PATH: ": the unreadable phrase with why_unopened's reason ("cannot
// be read (no such file)"), "is a folder, not WHAT", "is not a regular file (a
// FIFO, device or socket), not WHAT" or "larger than MAX bytes".
std::string read_whole_file(const std::string& path, size_t max_bytes, const FileKind& kind, std::string& text);

// The text without a UTF-8 byte order mark at its start, which some editors
// write and which would otherwise be part of the first word.
std::string_view without_byte_order_mark(std::string_view text);

// The text without one Ctrl-Z (0x1A) as its very last byte: the end-of-file
// mark DOS-era editors write after the last line (or its line end).
std::string_view without_end_of_file_mark(std::string_view text);

// The wide encoding a file is saved in, for the message refusing it: "UTF-32"
// for a UTF-32 byte order mark (FF FE 00 00 or 00 00 FE FF, the first of which
// starts like UTF-16's), "UTF-16" for a UTF-16 one (Notepad's "Unicode") or,
// without one, an ASCII character in UTF-16, "" for neither. Every other byte
// of such a file is a NUL, which a reader of lines would refuse as a control
// character, so readers say this instead.
const char* wide_encoding(std::string_view text);

// The offset of the first byte of `text` that is not part of a UTF-8 sequence
// (a stray continuation byte, a sequence cut short, overlong, a surrogate or
// beyond U+10FFFF), or npos when the whole text is UTF-8.
size_t first_byte_not_utf8(std::string_view text);

// Text a Windows program saved as "ANSI", in UTF-8: on Windows in the system's
// ANSI code page, as the simulator reads it there; elsewhere in Windows-1252,
// the code page of Western Windows systems. ASCII stays as it is, so a line
// keeps its ends, separators and comment marks where they were.
std::string ansi_to_utf8(std::string_view text);
// How ansi_to_utf8 reads, for a note: 'read as Windows-1252 ("ANSI" on Western
// Windows systems, ...)', or "read in the ANSI code page (1251), ...".
std::string how_ansi_is_read();

// Takes the next line off the front of `text`, without its end: LF, CR LF, or
// a lone CR (as older editors save lines). Call while !text.empty().
std::string_view take_line(std::string_view& text);

}  // namespace host
