// The number rules scenarios, panel files and the command line share: what each
// form reads as, what is refused and with which message, and that a token value
// is taken or refused alike by all three.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "host/panel/layout.h"
#include "host/scenario/numbers.h"
#include "host/scenario/scenario.h"

namespace fs = std::filesystem;

namespace {

// Drives the number readers through tables in which a row gives a text and either what it reads as
// or the message that refuses it. The last test sends one token value through three front ends, a
// gaugehost process, parse_layout and run_text, and reduces each answer to a Refusal with that
// front end's own prefix cut off, so one expected string serves all three. On refusal the value,
// whole-number and size readers return an empty result and put the reason in a string the caller
// passes in.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The tail of a message without its subject: Values puts the quoted text in front, while other
// tables spell the sentence out, so a change of wording has to be made there too.
const char* const kLeadingZero = "has a leading zero (write decimal numbers without one, hex with 0x)";
const char* const kNotANumber = "is not a number (decimal, 0x hex, nan, inf or -inf)";

// Plain == would fail a nan against itself and take -0.0 for 0: those two compare equal, but their
// sign bits differ, so this returns false. Two nans match whatever their sign.
bool same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

// Results are compared exactly, so 1e-3 must give the very double 0.001. Several rows sit on the
// two sides of a limit: 0xFFFFFFFF is read and 0x100000000 refused, 0e5 is read and 01e3 refused.
// A hex text with a minus sign gets a decimal suggestion when its digits are valid and fit 32
// bits: -0XfF suggests -255, while -0x1G and -0x100000000 suggest nothing.
TEST(Numbers, Values) {
  const struct {
    const char* text;
    double value;  // read as this
    const char* error;  // or refused: the message after `value "TEXT" `
  } rows[] = {
      {"0", 0, nullptr},
      {"-0", -0.0, nullptr},
      {"8192", 8192, nullptr},
      {"-12.5", -12.5, nullptr},
      {"0.5", 0.5, nullptr},
      {".5", 0.5, nullptr},
      {"5.", 5, nullptr},
      {"-59.996", -59.996, nullptr},
      {"1e-3", 0.001, nullptr},
      {"2.5E+4", 25000, nullptr},
      {"1e05", 100000, nullptr},
      {"0e5", 0, nullptr},
      {"1e-400", 0, nullptr},  // too small to hold: 0, as in C
      {"0.30000000000000004", 0.30000000000000004, nullptr},
      {"0x88", 136, nullptr},
      {"0XfF", 255, nullptr},
      {"0xFFFFFFFF", 4294967295.0, nullptr},
      {"nan", kNan, nullptr},
      {"inf", kInf, nullptr},
      {"-inf", -kInf, nullptr},
      {"0100", 0, kLeadingZero},
      {"00", 0, kLeadingZero},
      {"-07", 0, kLeadingZero},
      {"00.5", 0, kLeadingZero},
      {"01e3", 0, kLeadingZero},
      {"abc", 0, kNotANumber},
      {"", 0, kNotANumber},
      {"-", 0, kNotANumber},
      {".", 0, kNotANumber},
      {"+5", 0, kNotANumber},
      {" 5", 0, kNotANumber},
      {"5 ", 0, kNotANumber},
      {"1e", 0, kNotANumber},
      {"1.2.3", 0, kNotANumber},
      {"NaN", 0, kNotANumber},
      {"-nan", 0, kNotANumber},
      {"+inf", 0, kNotANumber},
      {"infinity", 0, kNotANumber},
      {"0x", 0, kNotANumber},
      {"-0x10", 0, "has a minus sign before 0x: hex numbers take no sign (write -16 in decimal)"},
      {"-0XfF", 0, "has a minus sign before 0x: hex numbers take no sign (write -255 in decimal)"},
      {"-0x", 0, "has a minus sign before 0x: hex numbers take no sign"},
      {"-0x1G", 0, "has a minus sign before 0x: hex numbers take no sign"},
      {"-0x100000000", 0, "has a minus sign before 0x: hex numbers take no sign"},
      {"0x-10", 0, kNotANumber},
      {"0x1p3", 0, kNotANumber},
      {"0b101", 0, kNotANumber},
      {"1e999", 0, "is beyond the range of a double (write inf or -inf for an infinity)"},
      {"-1e999", 0, "is beyond the range of a double (write inf or -inf for an infinity)"},
      {"0x100000000", 0, "is more than 32 bits (0x values are at most 0xFFFFFFFF)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string("\"") + r.text + "\"");
    std::string error;
    auto v = scenario::read_value(r.text, "value", error);
    if (r.error) {
      // The streamed *v is evaluated only if the expectation fails, which is when v holds a value.
      EXPECT_FALSE(v) << *v;
      EXPECT_EQ(error, std::string("value \"") + r.text + "\" " + r.error);
    } else {
      ASSERT_TRUE(v) << error;
      EXPECT_TRUE(same(*v, r.value)) << *v;
    }
  }
}

// The bounds are inclusive: within 0 to 10, 10 is read and 11 refused. A leading zero is refused
// even where the value, 010 in 0 to 100, would fit. The range message repeats the text as written,
// 0x11 and not 17, and a run of digits too long for a long long counts as out of range.
TEST(Numbers, WholeNumbers) {
  const struct {
    const char* text;
    long long lo, hi;
    long long value;
    const char* error;  // the whole message, or null when read
  } rows[] = {
      {"0", 0, 10, 0, nullptr},
      {"10", 0, 10, 10, nullptr},
      {"-7", -10, 10, -7, nullptr},
      {"0x10", 0, 100, 16, nullptr},
      {"0XFFFFFFFF", 0, 0xFFFFFFFF, 0xFFFFFFFF, nullptr},
      {"010", 0, 100, 0, "n \"010\" has a leading zero (write decimal numbers without one, hex with 0x)"},
      {"-010", -100, 100, 0, "n \"-010\" has a leading zero (write decimal numbers without one, hex with 0x)"},
      {"0.5", 0, 10, 0, "n \"0.5\" is not a whole number"},
      {"two", 0, 10, 0, "n \"two\" is not a whole number"},
      {"", 0, 10, 0, "n \"\" is not a whole number"},
      {"+1", 0, 10, 0, "n \"+1\" is not a whole number"},
      {"-0x1", -10, 10, 0, "n \"-0x1\" has a minus sign before 0x: hex numbers take no sign (write -1 in decimal)"},
      {"-0x", -10, 10, 0, "n \"-0x\" has a minus sign before 0x: hex numbers take no sign"},
      {"5.", 0, 10, 0, "n \"5.\" is not a whole number"},
      {"1e1", 0, 10, 0, "n \"1e1\" is not a whole number"},
      {"0x", 0, 10, 0, "n \"0x\" is not a whole number"},
      {"nan", 0, 10, 0, "n \"nan\" is not a whole number"},
      {"11", 0, 10, 0, "n 11 is out of range (0 to 10)"},
      {"-1", 0, 10, 0, "n -1 is out of range (0 to 10)"},
      {"0x11", 0, 16, 0, "n 0x11 is out of range (0 to 16)"},
      {"99999999999999999999", 0, 10, 0, "n 99999999999999999999 is out of range (0 to 10)"},
      {"0xFFFFFFFFFFFFFFFFF", 0, 10, 0, "n 0xFFFFFFFFFFFFFFFFF is out of range (0 to 10)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string("\"") + r.text + "\"");
    std::string error;
    auto v = scenario::read_whole(r.text, "n", r.lo, r.hi, error);
    if (r.error) {
      EXPECT_FALSE(v) << *v;
      EXPECT_EQ(error, r.error);
    } else {
      ASSERT_TRUE(v) << error;
      EXPECT_EQ(*v, r.value);
    }
  }
}

// The x between the sides is also the letter of a hex prefix: 0x40 is a width of 64 and not 0 by
// 40, and 0x40x0x30 splits at its second x into 64 by 48. A height left out reads as 0, which no
// written height can be, since the minimum passed in is 1.
TEST(Numbers, SizesAndColours) {
  const struct {
    const char* text;
    bool height_optional;
    int width, height;
    const char* error;  // or null
  } sizes[] = {
      {"200", true, 200, 0, nullptr},
      {"200x150", false, 200, 150, nullptr},
      {"0x40", true, 64, 0, nullptr},
      {"0x40x0x30", true, 64, 48, nullptr},
      {"100x0x20", true, 100, 32, nullptr},
      {"200", false, 0, 0, "expected WxH (each 1 to 4096)"},
      {"0", true, 0, 0, "expected W or WxH (each 1 to 4096)"},
      {"4097", true, 0, 0, "expected W or WxH (each 1 to 4096)"},
      {"200x", true, 0, 0, "expected W or WxH (each 1 to 4096)"},
      {"x200", true, 0, 0, "expected W or WxH (each 1 to 4096)"},
      {"10xA", true, 0, 0, "expected W or WxH (each 1 to 4096)"},
      {"0100", true, 0, 0,
       "width \"0100\" has a leading zero (write decimal numbers without one, hex with 0x)"},
      {"100x010", true, 0, 0,
       "height \"010\" has a leading zero (write decimal numbers without one, hex with 0x)"},
  };
  for (const auto& r : sizes) {
    SCOPED_TRACE(r.text);
    std::string error;
    auto size = scenario::read_size(r.text, 1, 4096, r.height_optional, error);
    if (r.error) {
      EXPECT_FALSE(size);
      EXPECT_EQ(error, r.error);
    } else {
      ASSERT_TRUE(size) << error;
      EXPECT_EQ(size->width, r.width);
      EXPECT_EQ(size->height, r.height);
    }
  }
  EXPECT_EQ(scenario::read_rgb("37414D"), 0x37414Du);
  EXPECT_EQ(scenario::read_rgb("ff00aa"), 0xFF00AAu);
  // Five of these are six characters long with a sign, a space, a # or 0x in front, so a check of
  // the length alone would not stop them.
  for (const char* bad : {"-00001", "+12345", "0x1234", "#12345", " 12345", "12345", "1234567", "12345G", ""})
    EXPECT_FALSE(scenario::read_rgb(bad)) << bad;
}

// ---- one rule for the three ways to set a token ---------------------------------

struct Refusal {
  bool refused = false;
  std::string message;  // after the front end's "where: " prefix
};

// `gaugehost render yoketoggle --set 150=VALUE`: exit 2 and one line, or exit 0.
Refusal through_the_command_line(const std::string& value) {
  // Calls share this folder and its two files, so they have to run one after the other; the
  // shell's redirection empties stderr.txt each time.
  fs::path dir = fs::path(GAUGESET_BINARY_DIR) / "numbers_test";
  fs::create_directories(dir);
  fs::path err = dir / "stderr.txt";
  // The value stands inside single quotes for the shell, so it must not contain one.
  std::string command = "'" GAUGEHOST "' render yoketoggle --set '150=" + value + "' -o '" +
                        (dir / "out.png").string() + "' >/dev/null 2>'" + err.string() + "'";
  int status = std::system(command.c_str());
  std::ifstream in(err);
  std::string first, second;
  std::getline(in, first);
  // Stays empty when there is no second line, which is how a second message would be noticed.
  std::getline(in, second);
  EXPECT_TRUE(WIFEXITED(status));
  int code = WEXITSTATUS(status);
  if (code == 0) return {};
  EXPECT_EQ(code, 2);
  EXPECT_EQ(second, "") << "one message";
  const std::string prefix = "gaugehost: --set 150=" + value + ": ";
  EXPECT_EQ(first.rfind(prefix, 0), 0u) << first;
  // min keeps the start inside the string: substr throws for a start past the end, which would
  // bury the mismatch just reported under an exception.
  return {true, first.substr(std::min(first.size(), prefix.size()))};
}

Refusal in_a_panel_file(const std::string& value) {
  try {
    host::panel::Layout layout =
        host::panel::parse_layout("panel P\nsize 10x10\nset 150=" + value + "\n", "t.panel");
    EXPECT_EQ(layout.tokens.size(), 1u);
    return {};
  } catch (const host::panel::PanelError& e) {
    const std::string message = e.what(), prefix = "t.panel:3: ";
    EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
    return {true, message.substr(std::min(message.size(), prefix.size()))};
  }
}

Refusal in_a_scenario(const std::string& value) {
  std::ostringstream out, err;
  scenario::Options options;
  options.module_dirs = {GAUGESET_MODULE_DIR};
  options.out = &out;
  options.err = &err;
  // Read back as written: nan and the infinities hold as themselves.
  int code = scenario::run_text(
      "t.scn", "module yoketoggle\nset 150 = " + value + "\nframes 1\nexpect token 150 = " + value + "\n",
      options);
  if (code == 0) return {};
  EXPECT_EQ(code, 2) << err.str();
  const std::string message = err.str(), prefix = "gaugehost: t.scn:2: ";
  EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
  // The count is the newline's position less the prefix length, 20, so a newline at 90 leaves 70
  // characters: the first line without its prefix.
  return {true, message.substr(std::min(message.size(), prefix.size()), message.find('\n') - prefix.size())};
}

// One refusal text per row holds for the three front ends, so a front end that read numbers by a
// rule of its own would show up as a difference in wording or in what it takes.
TEST(Numbers, TheCommandLineAPanelFileAndAScenarioTakeTheSameValues) {
  const struct {
    const char* value;
    const char* refusal;  // null: taken
  } rows[] = {
      {"8192", nullptr},
      {"-12.5", nullptr},
      {"0", nullptr},
      {"0.5", nullptr},
      {".5", nullptr},
      {"5.", nullptr},
      {"-.5", nullptr},
      {"1.e3", nullptr},
      {"0x88", nullptr},
      {"nan", nullptr},
      {"inf", nullptr},
      {"-inf", nullptr},
      {"0100", "value \"0100\" has a leading zero (write decimal numbers without one, hex with 0x)"},
      {"abc", "value \"abc\" is not a number (decimal, 0x hex, nan, inf or -inf)"},
      {"-0x10", "value \"-0x10\" has a minus sign before 0x: hex numbers take no sign (write -16 in decimal)"},
      {"NAN", "value \"NAN\" is not a number (decimal, 0x hex, nan, inf or -inf)"},
      {"infinity", "value \"infinity\" is not a number (decimal, 0x hex, nan, inf or -inf)"},
      {"1e999", "value \"1e999\" is beyond the range of a double (write inf or -inf for an infinity)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    const struct {
      const char* where;
      Refusal got;
    } fronts[] = {{"command line", through_the_command_line(r.value)},
                  {"panel file", in_a_panel_file(r.value)},
                  {"scenario", in_a_scenario(r.value)}};
    for (const auto& f : fronts) {
      SCOPED_TRACE(f.where);
      EXPECT_EQ(f.got.refused, r.refusal != nullptr) << f.got.message;
      if (r.refusal) {
        EXPECT_EQ(f.got.message, r.refusal);
      }
    }
  }
}

}  // namespace
