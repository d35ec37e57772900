// The viewer's session recorder and its text helpers, without a window: what a
// recording writes for what the user did, and long paths cut to fit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/viewer/recorder.h"
#include "tools/viewer/text.h"

namespace fs = std::filesystem;

namespace {

// The lines a recording holds after its header ("# ..." and the panel line).
std::vector<std::string> body_of(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
  // stand in a function that returns one; the size test below then guards the indexing and the
  // erase on a short or missing file.
  EXPECT_GE(lines.size(), 2u);
  if (lines.size() >= 2) {
    EXPECT_EQ(lines[1], "panel p.panel");
    lines.erase(lines.begin(), lines.begin() + 2);
  }
  return lines;
}

// Ends each line with a newline, so two recordings are compared as one text and a mismatch is
// reported over the whole body, not at the first differing element.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

// The viewer's calls for each action, as its commands and controls make them:
// `pin T V` sets the token (set) and pins it, and every frame the pins are set
// again before it (frame with the pins).
TEST(ViewerRecorder, WritesWhatTheUserDid) {
  const std::map<uint32_t, double> pinned{{150, 3000}};
  // Expected once a recording, before its first reload line; the later reload of "my gauge" comes
  // without it.
  const std::string kNote =
      "# A reload runs the module file as it is when this plays, and so does the whole replay: a rebuild that "
      "changed what the gauge does replays differently before the reload";
  struct Row {
    const char* name;
    std::function<void(viewer::Recorder&)> act;
    // Handed to stop(), which writes these pins once more just before "snapshot final".
    std::map<uint32_t, double> pins_at_stop;
    std::vector<std::string> body;
  } rows[] = {
      {"a token pinned while recording is set once, then again before each later frame",
       [&](viewer::Recorder& r) {
         r.set(150, 3000);
         // The set above already covers this frame, so no second set line comes before it; the
         // next frame does get one. Only the last frame is preceded by "clear", so "expect no
         // events" speaks for that frame alone.
         r.frame(pinned, {});
         r.frame(pinned, {});
       },
       pinned,
       {"set 150 = 3000", "frames 1", "set 150 = 3000", "clear", "frames 1", "expect no events", "set 150 = 3000",
        "snapshot final"}},
      {"a pinned token edited to a new value is set once",
       [&](viewer::Recorder& r) {
         r.frame(pinned, {});
         r.set(150, 5000);
         r.frame({{150, 5000}}, {});
       },
       {{150, 5000}},
       {"set 150 = 3000", "frames 1", "set 150 = 5000", "clear", "frames 1", "expect no events", "set 150 = 5000",
        "snapshot final"}},
      {"a pin set before a press is set again after it (the press may move it)",
       [&](viewer::Recorder& r) {
         r.set(150, 3000);
         // The press's own event, 65820 with value 0, becomes "expect events 65820=0". The set
         // line follows it again although the value is still 3000.
         r.pointer("press", 10, 20, {{65820, 0}});
         r.frame(pinned, {});
       },
       pinned,
       {"set 150 = 3000", "clear", "press 10 20", "expect events 65820=0", "set 150 = 3000", "clear", "frames 1",
        "expect no events", "set 150 = 3000", "snapshot final"}},
      {"a hot reload is a reload line, the first with a note on what a replay runs",
       [&](viewer::Recorder& r) {
         r.frame({}, {});
         r.frame({}, {});
         r.reload("enginestart");
         // This frame's event leaves no line in the expected body, since a later frame is the last
         // one. The two frames before the reload fold into "frames 2".
         r.frame({}, {{65929, 0}});
         // A name holding a space is written in quotes.
         r.reload("my gauge");
         r.frame({}, {});
       },
       {},
       {"frames 2", kNote, "reload enginestart", "frames 1", "reload \"my gauge\"", "clear", "frames 1",
        "expect no events", "snapshot final"}},
      {"gauges drawn without an update are a snapshot, which draws them so in the replay, the first with a note",
       [&](viewer::Recorder& r) {
         r.drawn_without_update();
         r.frame({}, {});
         r.frame({}, {});
         r.reload("rmiadf");
         // The second such drawing is numbered on as drawn-2, and its note is not repeated.
         r.drawn_without_update();
         r.frame({}, {});
       },
       {},
       {"# The viewer showed these gauges before a frame ran, drawn without an update, and a failure freezes what "
        "they show: a snapshot draws them so",
        "snapshot drawn-1", "frames 2", kNote, "reload rmiadf", "snapshot drawn-2", "clear", "frames 1",
        "expect no events", "snapshot final"}},
  };
  const fs::path dir = fs::path(GAUGESET_BINARY_DIR) / "viewer_recorder_test";
  fs::create_directories(dir);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one file name, so the comparison relies on each recording replacing what the
    // row before it left.
    const fs::path file = dir / "session.scn";
    viewer::Recorder r;
    std::string error;
    // The panel name must match the line body_of() expects second in the file. A failure here ends
    // the whole test, later rows included.
    ASSERT_TRUE(r.start(file.string(), "p.panel", {}, {}, false, -1, error)) << error;
    row.act(r);
    ASSERT_TRUE(r.stop({}, row.pins_at_stop, error)) << error;
    EXPECT_EQ(joined(body_of(file)), joined(row.body));
  }
}

// Long module paths in the sidebar: cut in the middle, the file name kept, at
// a measure of 1 a byte.
TEST(ViewerText, LongPathsAreCutInTheMiddleKeepingTheFileName) {
  auto bytes = [](const std::string& text) { return float(text.size()); };
  const struct {
    const char* name;
    std::string path;
    // In bytes under this measure. The first path is exactly 16 long and stays whole; the second
    // comes to 8 + 3 + 19 = 30. In the last, 11 of 12 are used, as one more byte would split a
    // two-byte character.
    float width;
    // May be wider than the width asked for: the file name is never cut, so a limit of 10 still
    // gives 30 bytes with the ellipsis and slash.
    std::string shown;
  } rows[] = {
      {"a path that fits is as it is", "/a/b/hydpress.so", 16, "/a/b/hydpress.so"},
      {"the start and the folders before the name kept, as much as fits", "/tmp/build/native/modules/hydpress.so",
       30, "/tmp/bui...modules/hydpress.so"},
      {"a name too wide by itself comes whole after the ellipsis", "/tmp/build/a_very_long_module_name.so", 10,
       ".../a_very_long_module_name.so"},
      {"a bare name too wide", "a_very_long_module_name.so", 10, "a_very_long_module_name.so"},
      {"no character is split", "/\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9/g.so", 12, "/...\xc3\xa9/g.so"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(viewer::fit_path(row.path, row.width, bytes), row.shown);
  }
}

}  // namespace
