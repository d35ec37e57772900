// The number rules shared by scenarios, panel files and the command line.
#include "host/scenario/numbers.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "host/variables.h"

namespace scenario {

namespace {

// Takes any char, including negative ones, which std::isdigit does not allow, and ignores the
// locale.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// True for an empty string, so callers test for that first.
bool all_of(std::string_view s, bool (*test)(char)) {
  for (char c : s)
    if (!test(c)) return false;
  return true;
}

// Looks at the prefix only: a bare "0x" passes, and callers must check the digits after it.
bool has_hex_prefix(std::string_view t) { return t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'); }

std::string named(std::string_view what, std::string_view text) {
  return std::string(what) + " \"" + std::string(text) + "\"";
}

std::string leading_zero_message(std::string_view what, std::string_view text) {
  return named(what, text) + " has a leading zero (write decimal numbers without one, hex with 0x)";
}

// "-0x10": hex is written without a sign. The message gives the decimal
// number meant when the hex part is a 32-bit one (-16), so that the fix is at
// hand; a flag word's bits are written as they stand (0xFFFFFFF0).
std::optional<std::string> signed_hex_message(std::string_view what, std::string_view text) {
  // No value means the text is not of this form and the caller goes on parsing it.
  if (text.empty() || text[0] != '-' || !has_hex_prefix(text.substr(1))) return std::nullopt;
  std::string message = named(what, text) + " has a minus sign before 0x: hex numbers take no sign";
  const std::string_view digits = text.substr(3);
  unsigned long long u = 0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), u, 16);
  // "-0x10" gives 16 and the hint "write -16 in decimal". Without digits, with a stray character
  // as in "-0x1G", or above 32 bits, the message goes out without a hint.
  if (!digits.empty() && r.ec == std::errc() && r.ptr == digits.data() + digits.size() && u <= 0xFFFFFFFFull)
    message += " (write -" + std::to_string(u) + " in decimal)";
  return message;
}

// Decimal notation: an optional minus, digits with an optional point (at least
// one digit on either side), an optional exponent.
bool is_decimal(std::string_view t) {
  // Accepts "5.", ".5" and "-1e3"; refuses ".", "1e" and "+5". It also keeps out what strtod would
  // take by itself, such as leading spaces or "infinity".
  size_t i = 0, n = t.size();
  if (i < n && t[i] == '-') ++i;
  size_t digits = 0;
  while (i < n && is_digit(t[i])) ++i, ++digits;
  if (i < n && t[i] == '.') {
    ++i;
    while (i < n && is_digit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < n && is_digit(t[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == n;
}

}  // namespace

// "007", "-01" and "00.5" have one; "0", "-0", "0.5" and "0x10" do not, since no digit follows
// their first zero.
bool has_leading_zero(std::string_view t) {
  size_t i = !t.empty() && t[0] == '-' ? 1 : 0;
  return t.size() > i + 1 && t[i] == '0' && is_digit(t[i + 1]);
}

// Reads decimal or 0x hex and accepts lo to hi inclusive. On failure it sets error and returns
// nothing; on success error is left untouched.
std::optional<long long> read_whole(std::string_view text, std::string_view what, long long lo, long long hi,
                                    std::string& error) {
  long long value = 0;
  std::from_chars_result r{};
  if (auto message = signed_hex_message(what, text)) {
    error = *message;
    return std::nullopt;
  }
  if (has_hex_prefix(text)) {
    std::string_view digits = text.substr(2);
    if (digits.empty() || !all_of(digits, is_hex_digit)) {
      error = named(what, text) + " is not a whole number";
      return std::nullopt;
    }
    unsigned long long u = 0;
    r = std::from_chars(digits.data(), digits.data() + digits.size(), u, 16);
    // A larger number would turn negative in the cast below and could then fall within lo to hi,
    // so it is marked as out of range here.
    if (r.ec == std::errc() && u > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
      r.ec = std::errc::result_out_of_range;
    value = static_cast<long long>(u);
  } else {
    std::string_view digits = !text.empty() && text[0] == '-' ? text.substr(1) : text;
    if (digits.empty() || !all_of(digits, is_digit)) {
      error = named(what, text) + " is not a whole number";
      return std::nullopt;
    }
    if (has_leading_zero(text)) {
      error = leading_zero_message(what, text);
      return std::nullopt;
    }
    // The minus is parsed along with the digits, so the lowest long long can be read. The text is
    // known to be all digits by now, so the end pointer needs no check.
    r = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  }
  // The error code must be tested besides the bounds: on overflow from_chars leaves the value at
  // 0, which may well lie within them.
  if (r.ec != std::errc() || value < lo || value > hi) {
    error = std::string(what) + " " + std::string(text) + " is out of range (" + std::to_string(lo) + " to " +
            std::to_string(hi) + ")";
    return std::nullopt;
  }
  return value;
}

// The three special words match in lower case only. The hex branch comes before the decimal one,
// which would refuse the x.
std::optional<double> read_value(std::string_view text, std::string_view what, std::string& error) {
  if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (text == "inf") return std::numeric_limits<double>::infinity();
  if (text == "-inf") return -std::numeric_limits<double>::infinity();
  if (auto message = signed_hex_message(what, text)) {
    error = *message;
    return std::nullopt;
  }
  if (has_hex_prefix(text)) {
    std::string_view digits = text.substr(2);
    if (digits.empty() || !all_of(digits, is_hex_digit)) {
      error = named(what, text) + " is not a number (decimal, 0x hex, nan, inf or -inf)";
      return std::nullopt;
    }
    unsigned long long u = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), u, 16);
    if (r.ec != std::errc() || u > 0xFFFFFFFFull) {
      error = named(what, text) + " is more than 32 bits (0x values are at most 0xFFFFFFFF)";
      return std::nullopt;
    }
    // Exact, as a double holds every 32-bit whole number.
    return static_cast<double>(u);
  }
  if (!is_decimal(text)) {
    error = named(what, text) + " is not a number (decimal, 0x hex, nan, inf or -inf)";
    return std::nullopt;
  }
  if (has_leading_zero(text)) {
    error = leading_zero_message(what, text);
    return std::nullopt;
  }
  // strtod needs a terminating NUL, which a string_view does not promise.
  const std::string copy(text);
  // strtod sets errno on a range error but does not clear it, so an old ERANGE would otherwise be
  // taken for this call's. "1e999" is refused below, while "1e-999" passes as 0.
  errno = 0;
  double value = std::strtod(copy.c_str(), nullptr);
  if (errno == ERANGE && std::isinf(value)) {  // values too small to hold round to 0, as in C
    error = named(what, text) + " is beyond the range of a double (write inf or -inf for an infinity)";
    return std::nullopt;
  }
  return value;
}

// Ordinary tokens take whatever read_value accepts. For a flag word the result is the word that
// flag_word made of the number, not the number as typed.
std::optional<double> read_token_value(uint32_t token, std::string_view text, std::string_view what,
                                       std::string& error) {
  auto value = read_value(text, what, error);
  if (!value || !host::VariableStore::is_flag_word(token)) return value;
  auto word = host::VariableStore::flag_word(*value);
  if (!word) {
    error = named(what, text) + " for flag word " + std::to_string(token) +
            " is not a 32-bit word (a whole number 0 to 0xFFFFFFFF, or -2147483648 to -1)";
    return std::nullopt;
  }
  return static_cast<double>(*word);
}

std::optional<Setting> read_setting(std::string_view text, std::string& error) {
  // Splits at the first '=', so in "150=4=5" the value is "4=5", which is refused as a number.
  size_t eq = text.find('=');
  if (eq == std::string_view::npos) {
    error = "expected TOKEN=VALUE (e.g. 150=4096 or 55=0x88)";
    return std::nullopt;
  }
  // The upper bound is what lets the casts to uint32_t below keep the token unchanged.
  auto token = read_whole(text.substr(0, eq), "token", 0, std::numeric_limits<uint32_t>::max(), error);
  if (!token) return std::nullopt;
  auto value = read_token_value(static_cast<uint32_t>(*token), text.substr(eq + 1), "value", error);
  if (!value) return std::nullopt;
  return Setting{.token = static_cast<uint32_t>(*token), .value = *value};
}

std::optional<Size> read_size(std::string_view text, int lo, int hi, bool height_optional, std::string& error) {
  // The search skips the x of a hex width: "0x20x30" is 32 by 30, where a search from the start
  // would split it into "0" and "20x30". "0x30" has no further x and is a width of 48 alone.
  size_t x = text.find('x', has_hex_prefix(text) ? 2 : 0);
  std::string_view w = text.substr(0, x);
  std::string_view h = x == std::string_view::npos ? std::string_view() : text.substr(x + 1);
  const std::string usage = std::string(height_optional ? "expected W or WxH" : "expected WxH") + " (each " +
                            std::to_string(lo) + " to " + std::to_string(hi) + ")";
  // Reads one side into out. A leading zero keeps its own message, since the usage text would not
  // explain it; other failures, out of range included, get the usage text.
  auto side = [&](std::string_view part, const char* what, int& out) {
    std::string why;
    auto v = read_whole(part, what, lo, hi, why);
    if (v)
      out = int(*v);
    else
      error = has_leading_zero(part) ? why : usage;
    return v.has_value();
  };
  Size size;
  if (!side(w, "width", size.width)) return std::nullopt;
  if (x == std::string_view::npos) {
    // The height keeps Size's default here. "640x" does not come this way: its x was found, so the
    // empty height is refused below.
    if (height_optional) return size;
    error = usage;
    return std::nullopt;
  }
  if (!side(h, "height", size.height)) return std::nullopt;
  return size;
}

// Exactly six hex digits without a prefix, the first pair ending up highest: "FF8000" gives
// 0xFF8000. "0xFF80" has six characters too, but its x is no hex digit.
std::optional<uint32_t> read_rgb(std::string_view text) {
  if (text.size() != 6 || !all_of(text, is_hex_digit)) return std::nullopt;
  uint32_t v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v, 16);
  return v;
}

}  // namespace scenario
