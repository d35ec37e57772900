#include "tools/options.h"

#include "host/loader.h"
#include "tools/command.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

std::string resolve_module(const std::string& name) {
  if (name.find_first_of("/\\") != std::string::npos || fs::exists(name)) return name;
  fs::path exe = host::loader::executable_path();
  for (const char* ext : {".so", ".gau"}) {
    fs::path candidate = exe.parent_path() / "modules" / (name + ext);
    if (!exe.empty() && fs::exists(candidate)) return candidate.string();
  }
  return name;
}

std::string shipped_panels_dir() {
  std::error_code ec;
#ifdef GAUGESET_PANELS_DIR
  if (fs::is_directory(GAUGESET_PANELS_DIR, ec)) return GAUGESET_PANELS_DIR;
#endif
  fs::path exe = host::loader::executable_path();
  return exe.empty() ? std::string("panels") : (exe.parent_path() / "panels").string();
}

std::optional<uint32_t> parse_uint(const std::string& text) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno || !end || *end || v > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(v);
}

bool parse_assignment(const std::string& text, uint32_t& token, double& value, bool& is_integer) {
  auto eq = text.find('=');
  if (eq == std::string::npos) return false;
  auto t = parse_uint(text.substr(0, eq));
  if (!t) return false;
  std::string v = text.substr(eq + 1);
  if (v.empty()) return false;
  token = *t;
  errno = 0;
  char* end = nullptr;
  bool hex = v.size() > 2 && (v.rfind("0x", 0) == 0 || v.rfind("0X", 0) == 0);
  if (hex) {
    unsigned long long h = std::strtoull(v.c_str(), &end, 16);
    if (errno || *end || h > UINT32_MAX) return false;
    value = static_cast<double>(h);
    is_integer = true;
    return true;
  }
  value = std::strtod(v.c_str(), &end);
  if (errno == ERANGE && !std::isinf(value)) errno = 0;  // denormals are fine
  if (errno || *end) return false;
  is_integer = std::isfinite(value) && value == std::trunc(value);
  return true;
}

std::vector<Assignment> parse_set_options(const std::vector<std::string>& sets) {
  std::vector<Assignment> out;
  for (const auto& s : sets) {
    Assignment a{};
    bool integer;
    if (!parse_assignment(s, a.token, a.value, integer))
      fail_input("--set " + s + ": expected TOKEN=VALUE (e.g. 150=4096 or 55=0x88)");
    out.push_back(a);
  }
  return out;
}

void apply_assignment(host::VariableStore& store, uint32_t token, double value) {
  store.set(token, value);  // flag-word tokens are stored as integers by the store
}

bool parse_size(const std::string& text, int& width, int& height) {
  auto x = text.find('x');
  auto w = parse_uint(text.substr(0, x));
  if (!w || *w == 0 || *w > 8192) return false;
  width = int(*w);
  height = 0;
  if (x != std::string::npos) {
    auto h = parse_uint(text.substr(x + 1));
    if (!h || *h == 0 || *h > 8192) return false;
    height = int(*h);
  }
  return true;
}

std::optional<uint32_t> parse_colour(const std::string& text) {
  std::string t = text[0] == '#' ? text.substr(1) : text;
  if (t.size() != 6) return std::nullopt;
  char* end = nullptr;
  unsigned long v = std::strtoul(t.c_str(), &end, 16);
  if (*end) return std::nullopt;
  return static_cast<uint32_t>(v);
}
