// Small text helpers of the viewer.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace viewer {

// `v` through the printf format `f` ("%.1f", "%g").
std::string format(const char* f, double v);
// "0x1F".
std::string hex(uint32_t v);
std::string lower(std::string s);
// Every `from` in `text` replaced with `to` (nothing for an empty `from`).
void replace_all(std::string& text, const std::string& from, const std::string& to);
// A file path cut in the middle to fit `width` as `measure` gives a text's
// width: the file name whole, as much of the path's start and of the folders
// before the name as fits, "..." between them. A name too wide by itself
// comes as "..." and the name; a path that fits, or has no folders to leave
// out, as it is.
std::string fit_path(const std::string& path, float width, const std::function<float(const std::string&)>& measure);

}  // namespace viewer
