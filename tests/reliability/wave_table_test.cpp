// The malformed WAV table: sound files broken in every way a file can be (cut
// short anywhere, chunks claiming more or less than they hold, chunks missing,
// out of order or repeated, formats the output cannot play), each played by a
// freshly loaded solenoid player twice, the second time while the first sound
// still plays. The player must play or fall silent, the same both times; what
// it plays must be bytes of the file; after close nothing may be held.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/enginestart/failure_rows.h"
#include "tests/enginestart/player.h"

namespace {

namespace fs = std::filesystem;
using wave_files::Chunk;
using wave_files::fmt;
using wave_files::riff;

// Builds WAV files in memory, each paired with the outcome expected of it, and runs them through
// the solenoid player. table() assembles the rows from the wave_files helpers; the test writes a
// row's bytes into a scene of its own, opens a Player on it, plays twice, and compares the
// captured sounds with the file through bytes_of. The platform and sound settings outlive a single
// player, so a row begins with a reset and configures the sound before open. What is still held is
// read after close.
enum class Outcome { Plays, Silent };

// `file` is the complete file, headers included, and `outcome` applies to both plays of it.
struct Row {
  std::string name;
  std::vector<uint8_t> file;
  Outcome outcome;
};

// Copies the characters without a terminating NUL, so "RIFF" gives exactly four bytes.
std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<Row> table() {
  const std::vector<uint8_t> samples = wave_files::samples(2000);
  const std::vector<uint8_t> good = wave_files::plain_wave(samples);
  auto format = [](wave_files::Format f) { return fmt(f); };
  // A third value in a chunk is the size its header claims in place of the real one. The samples
  // are 2000 bytes, so a claim of 4000 is twice and 1000 half of what is there. Claiming too much
  // silences the player; claiming too little still plays.
  std::vector<Row> rows = {
      {"the good file", good, Outcome::Plays},
      {"empty", {}, Outcome::Silent},
      {"RIFF alone", bytes("RIFF"), Outcome::Silent},
      {"RIFF header without chunks", riff("WAVE", {}), Outcome::Silent},
      {"all zeros", std::vector<uint8_t>(1024, 0), Outcome::Silent},
      {"text", bytes("this is not a sound file at all\n"), Outcome::Silent},
      {"form AVI", riff("AVI ", {{"fmt ", fmt({})}, {"data", samples}}), Outcome::Silent},
      {"no fmt", riff("WAVE", {{"data", samples}}), Outcome::Silent},
      {"no data", riff("WAVE", {{"fmt ", fmt({})}}), Outcome::Silent},
      {"data before fmt", riff("WAVE", {{"data", samples}, {"fmt ", fmt({})}}), Outcome::Silent},
      {"fmt of 0 bytes", riff("WAVE", {{"fmt ", {}}, {"data", samples}}), Outcome::Silent},
      {"fmt of 2 bytes", riff("WAVE", {{"fmt ", {1, 0}}, {"data", samples}}), Outcome::Silent},
      {"fmt of 14 bytes (no bits field)", riff("WAVE", {{"fmt ", [] {
                                                          auto f = fmt({});
                                                          // The bits field is the last two bytes of the
                                                          // 16-byte PCM layout, so 14 bytes end just before
                                                          // it.
                                                          f.resize(14);
                                                          return f;
                                                        }()},
                                                      {"data", samples}}),
       Outcome::Silent},
      {"fmt of 40 bytes, extensible", riff("WAVE", {{"fmt ", [] {
                                                        auto f = fmt({.tag = 0xFFFE});
                                                        // Everything the longer layout adds is zero, so the
                                                        // tag promises an extension that names no format.
                                                        f.resize(40, 0);
                                                        return f;
                                                      }()},
                                                    {"data", samples}}),
       Outcome::Silent},
      {"fmt claiming 4 GiB", riff("WAVE", {{"fmt ", fmt({}), 0xFFFFFFF0}, {"data", samples}}), Outcome::Silent},
      {"data of 0 bytes", riff("WAVE", {{"fmt ", fmt({})}, {"data", {}}}), Outcome::Silent},
      {"data of 1 byte, 16-bit", riff("WAVE", {{"fmt ", fmt({})}, {"data", {7}}}), Outcome::Silent},
      {"data claiming 2 GiB", riff("WAVE", {{"fmt ", fmt({})}, {"data", samples, 0x7FFFFFFF}}), Outcome::Silent},
      {"data claiming 4 GiB", riff("WAVE", {{"fmt ", fmt({})}, {"data", samples, 0xFFFFFFFF}}), Outcome::Silent},
      {"data claiming twice its bytes", riff("WAVE", {{"fmt ", fmt({})}, {"data", samples, 4000}}),
       Outcome::Silent},
      {"data claiming half its bytes", riff("WAVE", {{"fmt ", fmt({})}, {"data", samples, 1000}}), Outcome::Plays},
      {"RIFF claiming 4 GiB",
       [&] {
         auto f = good;
         // Bytes 4 to 7 are the RIFF size, lowest byte first. Too large a claim is tolerated here,
         // unlike in the data chunk.
         f[4] = f[5] = f[6] = f[7] = 0xFF;
         return f;
       }(),
       Outcome::Plays},
      {"RIFF claiming 4 bytes",
       [&] {
         auto f = good;
         // A size of 4 covers only the form type "WAVE", which leaves both chunks outside the
         // RIFF.
         f[4] = 4, f[5] = f[6] = f[7] = 0;
         return f;
       }(),
       Outcome::Silent},
      {"a chunk claiming 4 GiB before fmt", riff("WAVE", {{"junk", {1, 2}, 0xFFFFFFFF}, {"fmt ", fmt({})}, {"data", samples}}),
       Outcome::Silent},
      {"a thousand chunks before fmt",
       [&] {
         // Three is an odd length and RIFF pads chunks to even offsets, so an error in stepping
         // over one chunk would add up long before fmt is reached.
         std::vector<Chunk> chunks(1000, Chunk{"junk", {1, 2, 3}});
         chunks.push_back({"fmt ", fmt({})});
         chunks.push_back({"data", samples});
         return riff("WAVE", chunks);
       }(),
       Outcome::Plays},
      {"a LIST holding fmt and data",
       riff("WAVE", {{"LIST", [&] {
                        std::vector<uint8_t> list = bytes("INFO");
                        auto inner = riff("XXXX", {{"fmt ", fmt({})}, {"data", samples}});
                        // Skips the 12 bytes of "RIFF", size and form type, so fmt and data lie
                        // directly in the LIST. The player must not find them there, as they are
                        // one level too deep.
                        list.insert(list.end(), inner.begin() + 12, inner.end());
                        return list;
                      }()}}),
       Outcome::Silent},
      {"two fmt chunks, the first mono", riff("WAVE", {{"fmt ", fmt({})}, {"fmt ", fmt({.channels = 2})}, {"data", samples}}),
       Outcome::Plays},
      {"two data chunks", riff("WAVE", {{"fmt ", fmt({})}, {"data", samples}, {"data", {1, 2, 3, 4}}}),
       Outcome::Plays},
      {"a RIFF WAVE inside a RIFF", riff("OUTR", {{"RIFF", [&] {
                                                   auto inner = good;
                                                   // Drops the id and size, which the enclosing chunk
                                                   // writes anew, so the body begins at "WAVE".
                                                   return std::vector<uint8_t>(inner.begin() + 8, inner.end());
                                                 }()}}),
       Outcome::Silent},
      {"0 channels", riff("WAVE", {{"fmt ", format({.channels = 0})}, {"data", samples}}), Outcome::Silent},
      {"3 channels", riff("WAVE", {{"fmt ", format({.channels = 3})}, {"data", samples}}), Outcome::Silent},
      {"0 bits", riff("WAVE", {{"fmt ", format({.bits = 0})}, {"data", samples}}), Outcome::Silent},
      {"12 bits", riff("WAVE", {{"fmt ", format({.bits = 12})}, {"data", samples}}), Outcome::Silent},
      {"24 bits", riff("WAVE", {{"fmt ", format({.bits = 24})}, {"data", samples}}), Outcome::Silent},
      {"32-bit float", riff("WAVE", {{"fmt ", format({.tag = 3, .bits = 32})}, {"data", samples}}), Outcome::Silent},
      {"ADPCM", riff("WAVE", {{"fmt ", format({.tag = 2, .bits = 4})}, {"data", samples}}), Outcome::Silent},
      {"0 samples a second", riff("WAVE", {{"fmt ", format({.rate = 0})}, {"data", samples}}), Outcome::Silent},
      {"a million samples a second", riff("WAVE", {{"fmt ", format({.rate = 1000000})}, {"data", samples}}),
       Outcome::Silent},
      {"block alignment that is not channels times bytes",
       [&] {
         auto f = fmt({});
         // Offset 12 is the low byte of the block alignment; 16-bit mono needs 2, and 3
         // contradicts it.
         f[12] = 3;
         return riff("WAVE", {{"fmt ", f}, {"data", samples}});
       }(),
       Outcome::Silent},
      {"8-bit stereo at 11025", wave_files::plain_wave(samples, {.channels = 2, .rate = 11025, .bits = 8}),
       Outcome::Plays},
  };
  // The good file cut short, at every byte of its headers and at spots in its
  // samples: its data chunk then claims more than the file holds.
  for (size_t cut = 0; cut < good.size(); cut += cut < 64 ? 1 : 97)
    rows.push_back({"the good file cut at " + std::to_string(cut),
                    std::vector<uint8_t>(good.begin(), good.begin() + cut), Outcome::Silent});
  // The cuts run 0, 1 and so on to 64, then 161, 258 and onward, and stay below the full size, so
  // the whole file, which plays, is never listed as silent.
  return rows;
}

// Where the bytes of `part` lie in `whole`; false when they do not.
bool bytes_of(const std::vector<uint8_t>& part, const std::vector<uint8_t>& whole) {
  // An empty part is settled first, because searching for it in an empty file returns the end,
  // which otherwise means not found. The bytes must form one unbroken run.
  return part.empty() || std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

TEST(WaveTable, EveryMalformedFilePlaysOrFallsSilentAndGivesEverythingBack) {
  // The process id keeps test runs going on at the same time out of each other's files.
  const fs::path root = fs::temp_directory_path() / ("wave-table-" + std::to_string(::getpid()));
  size_t plays = 0, silent = 0, n = 0;
  const std::vector<Row> rows = table();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    platform_test::reset();
    // A numbered directory per row keeps one row's sound and captures away from the next.
    failure_rows::Scene scene(root / std::to_string(n++));
    scene.write_sound(row.file);
    host::sound::configure(scene.settings);
    {
      Player player;
      // Open must succeed for the silent rows too: a broken sound file may only show when it is
      // played.
      ASSERT_EQ(player.open(), 1);
      platform_test::hold_capture_playing(true);  // the first sound plays on under the second
      const int first = player.play();
      const int second = player.play();
      EXPECT_EQ(first, row.outcome == Outcome::Plays ? 1 : 0);
      EXPECT_EQ(second, first) << "the same file plays the same way twice";
      const std::vector<std::string> captured = host::sound::captured_sounds();
      // Each play that returns 1 leaves one capture and a silent one leaves none, so the count is
      // 2 or 0.
      EXPECT_EQ(captured.size(), size_t(first + second));
      for (const std::string& c : captured) {
        const std::vector<uint8_t> played = wave_files::data_of(wave_files::read(c));
        // A part of the file is enough, since a data chunk may claim less than it holds; samples
        // read from beyond the file would not be found.
        EXPECT_TRUE(bytes_of(played, row.file)) << "played bytes that are not the file's";
        EXPECT_LE(played.size(), row.file.size());
      }
      if (first) {
        // Both sounds count as playing only because the hold was set before the first play, and it
        // must be read before close.
        EXPECT_EQ(platform_test::held().playing, 2u) << "the first sound is not cut short";
      }
      player.close();
      // Compared as text so that a failure shows what was still held.
      EXPECT_EQ(failure_rows::held_text(platform_test::held()), failure_rows::held_text({}));
    }
    // Picks which counter to raise, by the expected outcome rather than the observed one.
    ++(row.outcome == Outcome::Plays ? plays : silent);
  }
  host::sound::clear();
  platform_test::reset();
  std::error_code ignored;
  // The overload with an error code does not throw, so a directory that cannot be removed does not
  // fail the test.
  fs::remove_all(root, ignored);
  std::printf("malformed WAV table: %zu files, %zu play, %zu fall silent\n", rows.size(), plays, silent);
}

}  // namespace
