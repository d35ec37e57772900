// gaugehost render on the command line: its numbers are decimal or 0x hex and
// its colours six hex digits; anything else, a leading zero above all, exits
// with 2 and one message naming the option.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/raster/raster.h"

namespace {

namespace fs = std::filesystem;

// Runs the real gaugehost program through the shell and judges it by what a user would see: exit
// code, lines on standard error and the PNG written. The two table-driven tests send their rows
// through one helper, which puts the output in the test's own folder and hands back an Outcome;
// refused rows must leave no picture, taken rows one of the right size. The last test builds its
// own shell commands, because the helper throws standard output away.
struct Outcome {
  int code = -1;
  std::vector<std::string> err;
};

// Arguments go to the shell unquoted, so "hydpress --size 100" arrives as three words. The paths
// stand in single quotes and so must not contain one. Each call overwrites stderr.txt, which is
// read back before the next run.
Outcome render(const fs::path& dir, const std::string& arguments, const fs::path& png) {
  fs::path err = dir / "stderr.txt";
  std::string command = std::string("'") + GAUGEHOST_EXE + "' render " + arguments + " -o '" + png.string() +
                        "' >/dev/null 2>'" + err.string() + "' </dev/null";
  int status = std::system(command.c_str());
  Outcome run;
  // When the shell cannot be started or is ended by a signal, code keeps its -1, which matches
  // neither expected exit code.
  if (WIFEXITED(status)) run.code = WEXITSTATUS(status);
  std::ifstream in(err);
  for (std::string line; std::getline(in, line);) run.err.push_back(line);
  return run;
}

// A folder of each test's own: the tests may run at the same time.
fs::path scratch() {
  // The folder stays after the run, so files of an earlier run can still be there.
  fs::path dir = fs::path(GAUGESET_BINARY_DIR) / "render_command_test" /
                 testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::create_directories(dir);
  return dir;
}

TEST(RenderCommand, NumbersWithALeadingZeroOrNoNumberAreRefused) {
  const fs::path dir = scratch();
  const char* const zero = "has a leading zero (write decimal numbers without one, hex with 0x)";
  const struct {
    const char* arguments;
    std::string message;  // the one line after "gaugehost: "
  } rows[] = {
      {"--size 0100", std::string("--size 0100: width \"0100\" ") + zero},
      {"--size 100x0150", std::string("--size 100x0150: height \"0150\" ") + zero},
      {"--size 0", "--size 0: expected W or WxH (each 1 to 8192)"},
      {"--size -5", "--size -5: expected W or WxH (each 1 to 8192)"},
      {"--set 0150=8192", std::string("--set 0150=8192: token \"0150\" ") + zero},
      {"--set 150=0100", std::string("--set 150=0100: value \"0100\" ") + zero},
      {"--set 150=abc", "--set 150=abc: value \"abc\" is not a number (decimal, 0x hex, nan, inf or -inf)"},
      {"--set 150=Inf", "--set 150=Inf: value \"Inf\" is not a number (decimal, 0x hex, nan, inf or -inf)"},
      {"--set 150=-0x10",
       "--set 150=-0x10: value \"-0x10\" has a minus sign before 0x: hex numbers take no sign (write -16 in decimal)"},
      {"--background -00001", "--background -00001: expected RRGGBB, six hex digits (e.g. 303840)"},
      {"--background 0x1234", "--background 0x1234: expected RRGGBB, six hex digits (e.g. 303840)"},
      {"--background +12345", "--background +12345: expected RRGGBB, six hex digits (e.g. 303840)"},
      {"--fail 010", std::string("--fail \"010\" ") + zero},
      {"--fail -1", "--fail -1 is out of range (0 to 4294967295)"},
      {"--fail one", "--fail \"one\" is not a whole number"},
      {"--frames 010", std::string("--frames \"010\" ") + zero},
      {"--frames 0", "--frames 0 is out of range (1 to 100000)"},
      {"--frames 1.5", "--frames \"1.5\" is not a whole number"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.arguments);
    const fs::path png = dir / "refused.png";
    // A picture left by an earlier run would look like one written for refused arguments.
    fs::remove(png);
    Outcome run = render(dir, std::string("hydpress ") + r.arguments, png);
    EXPECT_EQ(run.code, 2);
    // Must be an ASSERT: err[0] below needs a line to exist.
    ASSERT_EQ(run.err.size(), 1u) << "one message";
    EXPECT_EQ(run.err[0], "gaugehost: " + r.message);
    EXPECT_FALSE(fs::exists(png)) << "nothing written";
  }
}

TEST(RenderCommand, DecimalAndHexNumbersAreTaken) {
  const fs::path dir = scratch();
  const struct {
    const char* arguments;
    // With W alone the program picks the height: 125 gives 126. In 0x40x0x30 the second x parts
    // the sizes, 4*16 = 64 and 3*16 = 48.
    int width, height;        // of the picture written
    // Zero means unchecked. A background of 303840 is expected as 0xFF303840, its alpha full.
    uint32_t corner = 0;      // its top-left pixel, 0xAARRGGBB, when given
  } rows[] = {
      {"--size 100", 100, 100},
      {"--size 0x40", 64, 64},
      {"--size 0x40x0x30", 64, 48},
      {"--size 125 --background 303840", 125, 126, 0xFF303840},
      {"--size 50 --background ff00AA", 50, 50, 0xFFFF00AA},
      {"--size 60 --frames 0x2 --fail 0x10 --fail 0 --set 150=nan --set 55=0x88 --set 81=-inf", 60, 60},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.arguments);
    const fs::path png = dir / "taken.png";
    // Without this, a stale picture could pass for the new one.
    fs::remove(png);
    Outcome run = render(dir, std::string("hydpress ") + r.arguments, png);
    ASSERT_EQ(run.code, 0) << (run.err.empty() ? "" : run.err[0]);
    raster::Image image;
    std::string error;
    ASSERT_TRUE(raster::read_png(png.string(), image, error)) << error;
    EXPECT_EQ(image.width, r.width);
    EXPECT_EQ(image.height, r.height);
    if (r.corner) {
      EXPECT_EQ(image.at(0, 0), r.corner);
    }
  }
}

// -o /dev/stdout sends the picture on, to a pipe or a file, and nothing
// follows it: the name of the file written, printed after the picture, spoilt
// it (over its first bytes when the output went to a file).
TEST(RenderCommand, APictureToTheStandardOutputIsTheWholeOutput) {
  const fs::path dir = scratch();
  const fs::path file = dir / "to_file.png", piped = dir / "piped.png";
  const std::string render = std::string("'") + GAUGEHOST_EXE + "' render hydpress -o /dev/stdout 2>/dev/null";
  ASSERT_EQ(std::system((render + " >'" + file.string() + "'").c_str()), 0);
  // A pipeline's status is that of its last command, cat; whether gaugehost delivered is settled
  // by reading the picture below.
  ASSERT_EQ(std::system((render + " | cat >'" + piped.string() + "'").c_str()), 0);
  for (const fs::path& png : {file, piped}) {
    SCOPED_TRACE(png.string());
    raster::Image image;
    std::string error;
    ASSERT_TRUE(raster::read_png(png.string(), image, error)) << error;
    EXPECT_EQ(image.width, 250);
    std::ifstream in(png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Keeps the unsigned size() - 8 below from wrapping round on a short file.
    ASSERT_GE(bytes.size(), 8u);
    // A PNG's last chunk ends with its four-byte type and a four-byte checksum, so the type starts
    // 8 bytes from the end. Even one extra byte after the picture shifts it and fails the
    // comparison.
    EXPECT_EQ(bytes.substr(bytes.size() - 8, 4), "IEND") << "nothing after the picture's last chunk";
  }
}

}  // namespace
