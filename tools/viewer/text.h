// Small text helpers of the viewer.
#pragma once
#include <cstdint>
#include <string>

namespace viewer {

// `v` through the printf format `f` ("%.1f", "%g").
std::string format(const char* f, double v);
// "0x1F".
std::string hex(uint32_t v);
std::string lower(std::string s);
// Every `from` in `text` replaced with `to` (nothing for an empty `from`).
void replace_all(std::string& text, const std::string& from, const std::string& to);

}  // namespace viewer
