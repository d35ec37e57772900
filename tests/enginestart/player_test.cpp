// The solenoid sound player's results and what it holds, on the native platform
// layer, for every failure and for the files it must play.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/enginestart/failure_rows.h"
#include "tests/enginestart/player.h"

namespace {

namespace fs = std::filesystem;
using failure_rows::Scene;

// The platform layer's counts, call log and failure switches are shared by the whole process, so
// each test resets them. A test builds a Scene, passes its settings to configure, loads a Player
// and only then calls open, play and close.
class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_test::reset();
    // The test name and process id keep tests that run at the same time out of each other's
    // folders.
    root_ = fs::temp_directory_path() /
            ("solenoid-player-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
             "-" + std::to_string(::getpid()));
    fs::remove_all(root_);
  }
  void TearDown() override {
    host::sound::clear();
    platform_test::reset();
    // With an error code remove_all does not throw, so a failed clean-up cannot fail the test.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string held() { return failure_rows::held_text(platform_test::held()); }
  // The name must match in full, and calls are counted from the last time the log was cleared.
  size_t calls_named(const std::string& name) {
    size_t n = 0;
    for (const auto& c : platform_test::call_log()) n += c.name == name;
    return n;
  }
  fs::path root_;
};

TEST_F(PlayerTest, EveryFailureReturnsZeroAndSilencesThePlayer) {
  int case_number = 0;
  for (const failure_rows::Row& row : failure_rows::rows()) {
    SCOPED_TRACE(row.name);
    // Without a reset in each round, switches, counts and log entries of one row would reach the
    // next.
    platform_test::reset();
    // Rows delete or overwrite the sound file, so each gets a folder of its own.
    Scene scene(root_ / std::to_string(case_number++));
    row.arrange(scene);
    host::sound::configure(scene.settings);
    row.adjust();
    {
      // A silenced player stays silent even after a new open, so each row needs a fresh load. The
      // inner block unloads it before the next row starts.
      Player player;
      if (row.at_open) {
        row.arm();
        EXPECT_EQ(player.open(), 0);
      } else {
        // Play rows need an open that worked; if it did not, the play checks would mean nothing
        // and the test stops.
        ASSERT_EQ(player.open(), 1);
        row.arm();
        // Clearing here drops open's calls, so the count below covers this play alone.
        platform_test::clear_call_log();
        EXPECT_EQ(player.play(), 0);
        EXPECT_EQ(calls_named("mmioOpenA"), row.file_opened ? 1u : 0u);
      }
      EXPECT_EQ(held(), failure_rows::held_text(row.held));

      // Silent from now on: plays return 0 at once, touching nothing.
      platform_test::clear_failures();
      platform_test::clear_call_log();
      EXPECT_EQ(player.play(), 0);
      EXPECT_EQ(player.play(), 0);
      EXPECT_TRUE(platform_test::call_log().empty());

      // Close gives back what is held; a later open succeeds but the player stays silent.
      player.close();
      EXPECT_EQ(held(), failure_rows::held_text({}));
      // A good scene rules out the old settings or files as the reason for the silence. The Scene
      // is a temporary, but its files stay on disk after it is gone.
      host::sound::configure(Scene(root_ / "good").settings);
      EXPECT_EQ(player.open(), 1);
      EXPECT_EQ(player.play(), 0);
      player.close();
      EXPECT_EQ(held(), failure_rows::held_text({}));
    }
  }
}

TEST_F(PlayerTest, OpenPlayCloseWithTheirResults) {
  Scene scene(root_);
  host::sound::configure(scene.settings);
  Player player;
  ASSERT_EQ(player.open(), 1);
  EXPECT_EQ(held(), failure_rows::held_text({.global_blocks = 1, .devices = 1}));
  EXPECT_EQ(player.play(), 1);
  // The wave data is given back once the buffer holds it; the name block at once.
  EXPECT_EQ(platform_test::held().global_blocks, 1u);
  EXPECT_EQ(platform_test::held().buffers, 1u);
  EXPECT_EQ(host::sound::captured_sounds().size(), 1u);

  platform_test::clear_call_log();
  player.close();
  // The order matters: buffers go back before the device that made them.
  EXPECT_EQ(platform_test::call_names(),
            (std::vector<std::string>{"GlobalFree", "IDirectSoundBuffer::Release", "IDirectSound::Release"}));
  // The block has its full 260 bytes however short the folder is.
  EXPECT_EQ(platform_test::call_log()[0].detail, "260") << "the folder block";
  EXPECT_EQ(held(), failure_rows::held_text({}));

  platform_test::clear_call_log();
  player.close();
  EXPECT_TRUE(platform_test::call_log().empty()) << "nothing is given back twice";
}

TEST_F(PlayerTest, CloseAfterAnOpenThatFoundNoWindowGivesNothingBack) {
  Scene scene(root_);
  scene.settings.main_window = false;
  host::sound::configure(scene.settings);
  Player player;
  EXPECT_EQ(player.open(), 0);
  // Finding the window is open's first platform call, and without one it stops before a device
  // exists. That leaves close with nothing to release.
  EXPECT_EQ(platform_test::call_names(), (std::vector<std::string>{"FindWindowA"}));
  platform_test::clear_call_log();
  player.close();
  EXPECT_TRUE(platform_test::call_log().empty());
}

// The full file name must fit its 260-byte block with its terminator.
TEST_F(PlayerTest, LongestNameThatFitsPlays) {
  // The joint and file name take 7 + 18 = 25 characters, which leaves 259 - 25 = 234 for the
  // folder. That gives 259 characters and a NUL, exactly 260 bytes; with extra = 1 the name no
  // longer fits.
  const size_t file_name = std::string("\\Sound\\kelvo_solenoid.wav").size();
  for (size_t extra : {0, 1}) {
    SCOPED_TRACE("name of " + std::to_string(259 - file_name + extra + file_name) + " characters");
    platform_test::reset();
    Scene scene(root_ / std::to_string(extra));
    std::string folder = (scene.dir / "s").string();
    folder.resize(259 - file_name + extra, 'a');
    scene.settings.simulator_folder = folder;
    // The folder really exists and holds a good file in both rounds, so in the second only the
    // length can make the play fail.
    fs::create_directories(folder + "/Sound");
    fs::copy_file(scene.sound_file(), folder + "/Sound/kelvo_solenoid.wav");
    host::sound::configure(scene.settings);
    Player player;
    ASSERT_EQ(player.open(), 1);
    EXPECT_EQ(player.play(), extra ? 0 : 1);
    // A name that is too long is refused before any attempt to open the file.
    EXPECT_EQ(calls_named("mmioOpenA"), extra ? 0u : 1u);
    player.close();
  }
}

// Files that play, and the samples that reach the output.
TEST_F(PlayerTest, FilesThatPlay) {
  const std::vector<uint8_t> samples = wave_files::samples(3000);
  struct Row {
    const char* name;
    std::vector<uint8_t> file;
    // The format expected in the captured file, which must match the one in the row's input.
    wave_files::Format format;
  } rows[] = {
      {"16-byte fmt chunk (plain PCM)", wave_files::plain_wave(samples), {}},
      {"18-byte fmt chunk", wave_files::plain_wave(samples, {}, true), {}},
      {"stereo 8-bit", wave_files::plain_wave(samples, {.channels = 2, .rate = 11025, .bits = 8}),
       {.channels = 2, .rate = 11025, .bits = 8}},
      {"odd-sized chunks before fmt and data",
       wave_files::riff("WAVE", {{"LIST", {'I', 'N', 'F', 'O', 'x'}},
                                 {"fmt ", wave_files::fmt({})},
                                 {"junk", {1, 2, 3}},
                                 {"data", samples}}),
       {}},
      {"odd-sized data", wave_files::plain_wave(wave_files::samples(3001), {.bits = 8}), {.bits = 8}},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    platform_test::reset();
    Scene scene(root_ / std::to_string(n++));
    // This replaces the good file that the Scene wrote.
    scene.write_sound(row.file);
    host::sound::configure(scene.settings);
    Player player;
    ASSERT_EQ(player.open(), 1);
    EXPECT_EQ(player.play(), 1);
    std::vector<std::string> captured = host::sound::captured_sounds();
    // The test must stop here if nothing was captured, since captured[0] is read next.
    ASSERT_EQ(captured.size(), 1u);
    std::vector<uint8_t> wav = wave_files::read(captured[0]);
    EXPECT_EQ(wave_files::data_of(wav), wave_files::data_of(row.file));
    std::vector<uint8_t> fmt = wave_files::fmt(row.format);
    // The format starts at byte 20: 12 bytes of RIFF header, then 8 for the chunk's name and size.
    EXPECT_TRUE(std::equal(fmt.begin(), fmt.end(), wav.begin() + 20)) << "the format played";
    player.close();
  }
}

TEST_F(PlayerTest, FolderEndingInABackslashReachesTheFileOpenDoubled) {
  struct Row {
    const char* suffix;
    const char* joint;
  } rows[] = {{"", "\\Sound\\"}, {"\\", "\\\\Sound\\"}, {"/", "/\\Sound\\"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("folder ending in '") + row.suffix + "'");
    platform_test::reset();
    // All rows share one folder, since only the spelling of the setting differs and the file stays
    // the same.
    Scene scene(root_);
    std::string folder = (scene.dir / "sim").string();
    scene.settings.simulator_folder = folder + row.suffix;
    host::sound::configure(scene.settings);
    Player player;
    ASSERT_EQ(player.open(), 1);
    EXPECT_EQ(player.play(), 1) << "the doubled separator still names the file";
    for (const auto& c : platform_test::call_log()) {
      if (c.name != "mmioOpenA") continue;
      EXPECT_EQ(c.detail, folder + row.joint + "kelvo_solenoid.wav");
    }
    // The loop above checks nothing if no open was logged, so this count makes sure that one was.
    EXPECT_EQ(calls_named("mmioOpenA"), 1u);
    player.close();
  }
}

TEST_F(PlayerTest, MissingFileIsLookedForOnce) {
  Scene scene(root_);
  fs::remove(scene.sound_file());
  host::sound::configure(scene.settings);
  Player player;
  ASSERT_EQ(player.open(), 1);
  EXPECT_EQ(player.play(), 0);
  EXPECT_EQ(player.play(), 0);
  EXPECT_EQ(player.play(), 0);
  // The first failure silences the player, so the later plays never reach the file system.
  EXPECT_EQ(calls_named("mmioOpenA"), 1u);
  player.close();
}

// Earlier buffers are given back once their sounds have ended, never before.
TEST_F(PlayerTest, EarlierBuffersGoBackWhenTheirSoundsHaveEnded) {
  Scene scene(root_);
  host::sound::configure(scene.settings);
  Player player;
  ASSERT_EQ(player.open(), 1);

  // While this is on, captured sounds count as still playing, so plays overlap.
  platform_test::hold_capture_playing(true);
  EXPECT_EQ(player.play(), 1);
  EXPECT_EQ(player.play(), 1);
  EXPECT_EQ(player.play(), 1);
  EXPECT_EQ(platform_test::held().buffers, 3u) << "sounds still playing are not cut short";
  EXPECT_EQ(platform_test::held().playing, 3u);
  EXPECT_EQ(platform_test::held().global_blocks, 1u) << "no wave data kept";

  platform_test::hold_capture_playing(false);
  platform_test::clear_call_log();
  // Play first releases buffers whose sounds have ended, then makes its own: three go back and one
  // is held.
  EXPECT_EQ(player.play(), 1);
  EXPECT_EQ(calls_named("IDirectSoundBuffer::Release"), 3u) << "the ended sounds' buffers";
  EXPECT_EQ(platform_test::held().buffers, 1u);

  // A buffer whose state cannot be learnt is kept until close.
  platform_test::fail_call("IDirectSoundBuffer::GetStatus");
  EXPECT_EQ(player.play(), 1);
  EXPECT_EQ(platform_test::held().buffers, 2u);
  EXPECT_EQ(player.play(), 1);
  EXPECT_EQ(platform_test::held().buffers, 1u);

  player.close();
  EXPECT_EQ(held(), failure_rows::held_text({}));
}

TEST_F(PlayerTest, NinthOverlappingSoundIsLeftOutWithoutSilencingThePlayer) {
  Scene scene(root_);
  host::sound::configure(scene.settings);
  Player player;
  ASSERT_EQ(player.open(), 1);
  platform_test::hold_capture_playing(true);
  // Nine sounds can overlap: the newest and eight earlier ones. The tenth play is the one refused.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(player.play(), 1) << "sound " << i + 1;
  EXPECT_EQ(player.play(), 0) << "every slot holds a sound still playing";
  // The refused play neither adds a buffer nor drops one that is still sounding.
  EXPECT_EQ(platform_test::held().buffers, 9u);
  platform_test::hold_capture_playing(false);
  // Unlike the failures in the table, running out of slots is temporary: once the sounds end, this
  // play releases all nine buffers and holds one.
  EXPECT_EQ(player.play(), 1) << "the player was not silenced";
  EXPECT_EQ(platform_test::held().buffers, 1u);
  player.close();
  EXPECT_EQ(held(), failure_rows::held_text({}));
}

}  // namespace
