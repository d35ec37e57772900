// File names inside the host are UTF-8 strings on every target: as the command
// line, scenarios and panel files give them, and as messages, logs and reports
// print them. These turn one into the form the system's file calls take, and a
// name the system gives back into UTF-8. Every file operation goes through them.
//
// On Linux a file name is its bytes, and both are the plain conversion. On
// Windows the system's names are UTF-16: a std::filesystem::path made from a
// narrow string, or read back with .string(), goes through the ANSI code page,
// which holds few of the characters a name may have (a Greek, Cyrillic or CJK
// folder reaches the file call as '?'), so these convert UTF-8 to UTF-16 and
// back instead. A stream opened on the path opens the file by its UTF-16 name.
//
//   std::ifstream in(host::to_path(file), std::ios::binary);
//   log << host::from_path(host::to_path(dir) / host::to_path(stem + ".log"));
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace host {

// The path of a UTF-8 file name. On Windows a name that is not UTF-8 is read
// in the ANSI code page, as files saved by older Windows programs hold names
// (a panel.cfg saved as "ANSI"); on Linux it is the bytes it is.
std::filesystem::path to_path(std::string_view utf8);
// The UTF-8 file name of a path (on Windows, a lone surrogate becomes U+FFFD).
std::string from_path(const std::filesystem::path& path);
// The extension of a file name with its ASCII letters in lower case, as
// Windows, matching none of them by case, sees it: "x.CFG" gives ".cfg".
std::string lower_case_extension(std::string_view file);

// `relative` in `folder`: where a name a file gives (a scenario's module, a
// panel's bitmap) is looked for beside that file. On Windows the whole name is
// in the system's own form, every separator a backslash, so that a message
// names it in one form (C:\panels\x\..\gauges\hydpress.gau, not
// C:\panels\x/../gauges/hydpress.gau); it opens the same file. An empty
// `folder` or an absolute `relative` gives `relative` as it is.
std::filesystem::path in_folder(const std::filesystem::path& folder, const std::filesystem::path& relative);

// Whether a path names its file from the current folder or drive. On Windows a
// name beginning with two separators (a network share \\server\share\..., a
// \\?\ or \\.\ name) is absolute too, which std::filesystem there takes for
// one relative to the current drive's root.
bool is_relative(const std::filesystem::path& path);
// The path from the root: an absolute one as it is (on Windows such a name
// too, which std::filesystem::absolute makes Z:\server\share\... of), a
// relative one completed from the current folder; the path as it is when it
// cannot be completed.
std::filesystem::path absolute(const std::filesystem::path& path);

// The value of an environment variable that names a file, in UTF-8 (on Windows
// read as UTF-16); empty when it is not set.
std::string file_name_from_environment(const char* variable);

// Whether two names are one file: by identity where both are there (the same
// file through another path, a link, a hard link), else by the names with
// ".", ".." and links resolved (two names of a file not yet written).
bool same_file(std::string_view a, std::string_view b);

#ifdef _WIN32
// The same conversions for the system's wide-character calls and texts (the
// command line, LoadLibraryW, the registry).
std::wstring to_wide(std::string_view utf8);
std::string from_wide(std::wstring_view wide);
#endif

}  // namespace host
