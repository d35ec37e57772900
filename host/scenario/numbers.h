// Numbers as scenarios, panel files and the gaugehost command line write them,
// read by one set of rules so that a value means the same thing in all three:
//
//   whole numbers  decimal digits (42, -7) or 0x hexadecimal (0x88, 0XfF)
//   values         a whole number, a decimal fraction with an optional exponent
//                  (-59.996, 0.5, .5, 5., 1e-3, 2.5E+4), or nan, inf or -inf
//                  spelled out; a 0x value is at most 0xFFFFFFFF (a flag word's bits)
//
// A lone 0 and 0.5 are fine, but a leading zero before other digits (0100, -07,
// 00.5) is refused rather than read as octal or silently as decimal. A sign is a
// minus only, and never before 0x (-0x10 is refused, its message saying -16).
// On bad text each reader returns nothing and sets `error` to one message
// naming the field and the text:
//
//   std::string error;
//   auto v = scenario::read_value("0100", "value", error);
//   // error: value "0100" has a leading zero (write decimal numbers without one, hex with 0x)
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace scenario {

// A whole number within lo..hi. Errors: WHAT "TEXT" is not a whole number,
// WHAT "TEXT" has a leading zero (...), WHAT "TEXT" has a minus sign before 0x
// (...), WHAT TEXT is out of range (LO to HI).
std::optional<long long> read_whole(std::string_view text, std::string_view what, long long lo, long long hi,
                                    std::string& error);

// A token value. Errors: WHAT "TEXT" is not a number (decimal, 0x hex, nan, inf
// or -inf), WHAT "TEXT" has a leading zero (...), WHAT "TEXT" has a minus sign
// before 0x (...), or a number beyond a double or a 0x value beyond 32 bits.
std::optional<double> read_value(std::string_view text, std::string_view what, std::string& error);

// A value for `token`, as read_value reads it; a flag word's (tokens 46 and 55)
// must also be a 32-bit word by the variable store's rule
// (host::VariableStore::flag_word), and is returned as that unsigned word (so
// -1 reads as 4294967295, nan as 0). Error for one that is not: WHAT "TEXT" for
// flag word 55 is not a 32-bit word (a whole number 0 to 0xFFFFFFFF, or
// -2147483648 to -1).
std::optional<double> read_token_value(uint32_t token, std::string_view text, std::string_view what,
                                       std::string& error);

// "TOKEN=VALUE" (150=8192, 55=0x88, 150=nan): the token a whole number 0 to
// 0xFFFFFFFF, the value as read_token_value reads it. Errors name "token" or
// "value", or say "expected TOKEN=VALUE (e.g. 150=4096 or 55=0x88)" without an "=".
struct Setting {
  uint32_t token = 0;
  double value = 0;
};
std::optional<Setting> read_setting(std::string_view text, std::string& error);

// "W" or "WxH", each side a whole number lo..hi; height 0 when only W is given
// and `height_optional`. The separator is the x after the width, so 0x40x0x30
// reads as 64 by 48. Errors: the side's message when it has a leading zero, else
// "expected W or WxH (each LO to HI)" (or "expected WxH ..." when the height is
// required).
struct Size {
  int width = 0, height = 0;
};
// The longest side a gauge is shown at (a scenario's size W[xH], render
// --size), the height that follows the root's aspect from a width included.
inline constexpr int kMaxShownSide = 8192;
std::optional<Size> read_size(std::string_view text, int lo, int hi, bool height_optional, std::string& error);

// True when the digits before any point begin with a 0 that other digits
// follow ("0100", "-07", "00.5"; not "0", "0.5" or "0x1F"): what the readers
// refuse as a leading zero, for messages about a part of a larger word.
bool has_leading_zero(std::string_view text);

// "RRGGBB": exactly six hex digits, nothing else (no sign, no 0x, no #).
std::optional<uint32_t> read_rgb(std::string_view text);

}  // namespace scenario
