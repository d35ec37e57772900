// The fault-injection loop: every platform call the solenoid player makes in a
// whole life (open, a play, a second play while the first sound still plays,
// close) made to fail in turn, one per run, with a freshly loaded player. A
// failure whose result the player looks at silences it from that routine on;
// one whose result it does not look at (closing a key or a file, releasing,
// freeing, unlocking, asking a buffer's status) changes nothing it returns.
// Either way close gives back everything, except what the failed call itself
// kept (a block whose free failed, a key whose close failed).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/enginestart/failure_rows.h"
#include "tests/enginestart/player.h"

namespace {

namespace fs = std::filesystem;

// Calls that have no way to fail: Release only counts references down.
const std::set<std::string> kCannotFail = {"IDirectSound::Release", "IDirectSoundBuffer::Release"};
// Calls whose results the player does not look at.
const std::set<std::string> kResultIgnored = {
    "RegCloseKey", "mmioClose", "GlobalFree", "GlobalUnlock", "IDirectSoundBuffer::GetStatus"};

struct Life {
  int open = 0, first = 0, second = 0;
  platform_test::Held kept;  // held after close that was not held before open
  size_t calls_in_open = 0, calls_by_first = 0, calls_by_second = 0;  // the log's length after each
};

// One whole life of a freshly loaded player; `arm` runs before open.
Life live(const failure_rows::Scene& scene, const std::function<void()>& arm) {
  platform_test::reset();
  host::sound::configure(scene.settings);
  platform_test::hold_capture_playing(true);
  Life life;
  const platform_test::Held before = platform_test::held();
  Player player;
  arm();
  life.open = player.open();
  life.calls_in_open = platform_test::call_log().size();
  life.first = player.play();
  life.calls_by_first = platform_test::call_log().size();
  life.second = player.play();
  life.calls_by_second = platform_test::call_log().size();
  player.close();
  const platform_test::Held after = platform_test::held();
  life.kept = {.global_blocks = after.global_blocks - before.global_blocks,
               .registry_keys = after.registry_keys - before.registry_keys,
               .files = after.files - before.files,
               .devices = after.devices - before.devices,
               .buffers = after.buffers - before.buffers,
               .playing = after.playing - before.playing};
  return life;
}

TEST(FaultLoop, EveryPlatformCallOfThePlayerFailsInTurn) {
  const fs::path root = fs::temp_directory_path() / ("fault-loop-" + std::to_string(::getpid()));
  const failure_rows::Scene scene(root);
  const Life clean = live(scene, [] {});
  ASSERT_EQ(clean.open, 1);
  ASSERT_EQ(clean.first, 1);
  ASSERT_EQ(clean.second, 1);
  const std::vector<platform_test::Call> calls = platform_test::call_log();
  ASSERT_GT(calls.size(), 20u);

  std::map<std::string, int> seen;
  std::set<std::string> names;
  size_t failed = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    const std::string name = calls[i].name;
    const int nth = ++seen[name];
    names.insert(name);
    if (kCannotFail.count(name)) continue;
    ++failed;
    SCOPED_TRACE("call " + std::to_string(i + 1) + ": " + name + " #" + std::to_string(nth) + " (" +
                 calls[i].detail + ")");
    const Life life = live(scene, [&] { platform_test::fail_call(name, nth); });

    // The run went the clean run's way up to the call, and the call failed.
    const std::vector<platform_test::Call>& log = platform_test::call_log();
    ASSERT_GT(log.size(), i);
    EXPECT_EQ(log[i].name, name);
    EXPECT_TRUE(log[i].failed);

    const int routine = i < clean.calls_in_open ? 0 : i < clean.calls_by_first ? 1 : i < clean.calls_by_second ? 2 : 3;
    if (kResultIgnored.count(name)) {
      EXPECT_EQ(life.open, 1);
      EXPECT_EQ(life.first, 1);
      EXPECT_EQ(life.second, 1);
    } else {
      EXPECT_EQ(life.open, routine > 0 ? 1 : 0);
      EXPECT_EQ(life.first, routine > 1 ? 1 : 0);
      EXPECT_EQ(life.second, routine > 2 ? 1 : 0);
      // Silent from the failure on: a later play touches nothing.
      if (routine == 0) {
        EXPECT_EQ(life.calls_by_second, life.calls_in_open);
      } else if (routine == 1) {
        EXPECT_EQ(life.calls_by_second, life.calls_by_first);
      }
    }
    platform_test::Held kept{};
    if (name == "GlobalFree") kept.global_blocks = 1;
    if (name == "RegCloseKey") kept.registry_keys = 1;
    EXPECT_EQ(failure_rows::held_text(life.kept), failure_rows::held_text(kept));
    platform_test::give_back_held();
  }
  host::sound::clear();
  platform_test::reset();
  std::error_code ignored;
  fs::remove_all(root, ignored);
  std::printf("fault-injection loop: %zu calls of %zu kinds, %zu of them failed in turn\n", calls.size(),
              names.size(), failed);
}

}  // namespace
