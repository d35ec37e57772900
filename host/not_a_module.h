// Why a file that is no module was handed where one goes, when its name says:
// a panel file or a scenario given to info, render or lint, or named in a
// layout's gauge line, gets a refusal that says what the file is.
//
//   host::not_a_module("my.panel", "not a shared library")
//   // "not a loadable module (a panel file, which gaugehost panel shows, not a shared library)"
#pragma once
#include <string>

namespace host {

// "not a loadable module (WHY)", with what the file's extension says it is
// before WHY: .panel and .cfg a panel file, .scn a scenario (in any case).
std::string not_a_module(const std::string& path, const std::string& why);

}  // namespace host
