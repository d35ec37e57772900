// The bitmap tool as the build runs it: files written, and left alone when
// nothing changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "art/painter.h"

namespace fs = std::filesystem;

namespace {

// Runs the tool as a child process through the shell and judges it by its exit code and by what it
// leaves in a temporary folder. Each test has its own folder, which SetUp clears but does not
// create, so the first two tests also need the tool to make it. The run helper starts the tool,
// and read fetches a written file for comparison.
class BitmapTool : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() /
           ("art_tool_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  int run(const std::string& args) {
    const std::string command = std::string("\"") + HYDPRESS_BITMAP_TOOL + "\" " + args + " 2>/dev/null";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, which has to be unpacked to get the exit code. -1 cannot
    // be mistaken for an exit code, since those run from 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // A file that cannot be opened reads as an empty string, with no error raised here.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
};

TEST_F(BitmapTool, WritesBitmapsScriptAndTable) {
  ASSERT_EQ(run(dir_.string() + " hydpress"), 0);
  for (const char* id : {"4096", "8192"}) {
    SCOPED_TRACE(id);
    const std::string bmp = read(dir_ / (std::string(id) + ".bmp"));
    const art::Bitmap8 b =
        art::decode_bmp(std::span(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size()));
    EXPECT_LE(b.palette.size(), 256u);
  }
  const std::string rc = read(dir_ / "hydpress.rc");
  EXPECT_EQ(rc, "4096 BITMAP \"" + (dir_ / "4096.bmp").string() + "\"\n" +
                "8192 BITMAP \"" + (dir_ / "8192.bmp").string() + "\"\n");
  const std::string table = read(dir_ / "resources.cpp");
  EXPECT_NE(table.find("#include \"frame/native_resources.h\""), std::string::npos);
  EXPECT_NE(table.find("GAUGE_EXPORT const NativeResourceTable GaugeResources = "
                       "{kNativeResourceMagic, 2, entries};"),
            std::string::npos);
  EXPECT_NE(table.find("{4096u, " + std::to_string(fs::file_size(dir_ / "4096.bmp")) + "u, bitmap_4096}"),
            std::string::npos);
}

TEST_F(BitmapTool, LeavesUnchangedFilesAlone) {
  ASSERT_EQ(run(dir_.string() + " hydpress"), 0);
  const fs::path files[] = {dir_ / "4096.bmp", dir_ / "8192.bmp", dir_ / "hydpress.rc",
                            dir_ / "resources.cpp"};
  // An hour back is far beyond the resolution of file times, so even an immediate rewrite shows as
  // a changed stamp.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const fs::path& f : files) fs::last_write_time(f, old_time);
  ASSERT_EQ(run(dir_.string() + " hydpress"), 0);
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.string());
    EXPECT_EQ(fs::last_write_time(f), old_time);
  }
  // A changed file is written again.
  std::ofstream(dir_ / "hydpress.rc") << "stale";
  ASSERT_EQ(run(dir_.string() + " hydpress"), 0);
  EXPECT_NE(read(dir_ / "hydpress.rc"), "stale");
}

TEST_F(BitmapTool, RefusesBadArguments) {
  EXPECT_NE(run(""), 0);
  EXPECT_NE(run(dir_.string()), 0);
  EXPECT_NE(run(dir_.string() + " hydpress --zoom 3"), 0);
  // An output folder that cannot be made.
  fs::create_directories(dir_);
  // A plain file stands where a parent folder is needed, so making "sub" fails whatever the user's
  // permissions.
  std::ofstream(dir_ / "file") << "x";
  EXPECT_NE(run((dir_ / "file" / "sub").string() + " hydpress"), 0);
}

}  // namespace
