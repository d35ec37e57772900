/*
 * Builds the refusal text, placing a hint chosen by the lower-cased extension before the caller's
 * reason; other extensions add no hint.
 */
#include "host/not_a_module.h"

#include "host/file_path.h"

namespace host {

std::string not_a_module(const std::string& path, const std::string& why) {
  const std::string ext = lower_case_extension(path);
  std::string is;
  if (ext == ".panel" || ext == ".cfg") is = "a panel file, which gaugehost panel shows, ";
  if (ext == ".scn") is = "a scenario, which gaugehost play runs, ";
  return "not a loadable module (" + is + why + ")";
}

}  // namespace host
