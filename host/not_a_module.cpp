#include "host/not_a_module.h"

#include <algorithm>
#include <cctype>

#include "host/file_path.h"

namespace host {

std::string not_a_module(const std::string& path, const std::string& why) {
  std::string ext = from_path(to_path(path).extension());
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  std::string is;
  if (ext == ".panel" || ext == ".cfg") is = "a panel file, which gaugehost panel shows, ";
  if (ext == ".scn") is = "a scenario, which gaugehost play runs, ";
  return "not a loadable module (" + is + why + ")";
}

}  // namespace host
