// Golden pictures: the tolerance of `expect picture` lets filtering noise
// through and fails a needle turned by one degree or a pivot moved by one
// pixel, measured on the shipped gauges; and the command line around
// references: a missing one, --update, a mismatch with its diff picture, a
// reference no scenario uses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host/gauge.h"
#include "host/host.h"
#include "host/module.h"
#include "host/raster/raster.h"
#include "host/scenario/picture.h"

namespace fs = std::filesystem;

namespace {

std::string shipped(const std::string& name) { return std::string(GAUGESET_MODULE_DIR) + "/" + name + ".so"; }

fs::path scratch() {
  return fs::path(GAUGESET_BINARY_DIR "/scratch") /
         (std::string("golden_") + testing::UnitTest::GetInstance()->current_test_info()->name());
}

// A gauge drawn once as set up, then again after `change`.
struct Change {
  const char* name;
  const char* module;
  std::function<void(host::Host&, host::Gauge&)> setup, change;
};

double hydraulic_tokens_per_degree(host::Gauge& gauge) {
  const host::ElementState* needle = gauge.states_in_order()[1];
  return 8192.0 / (needle->calibration_angles[1] - needle->calibration_angles[0]);
}

NeedleElement& hydraulic_needle(host::Gauge& gauge) {
  return *reinterpret_cast<NeedleElement*>(gauge.states_in_order()[1]->element);
}

const Change kChanges[] = {
    {"hydraulic needle turned by 1 degree", "hydpress", [](host::Host& h, host::Gauge&) { h.variables().set(150, 4096); },
     [](host::Host& h, host::Gauge& g) { h.variables().set(150, 4096 + hydraulic_tokens_per_degree(g)); }},
    {"hydraulic needle turned by 1 degree near full", "hydpress",
     [](host::Host& h, host::Gauge&) { h.variables().set(150, 15000); },
     [](host::Host& h, host::Gauge& g) { h.variables().set(150, 15000 - hydraulic_tokens_per_degree(g)); }},
    {"hydraulic pivot moved by 1 pixel", "hydpress", [](host::Host& h, host::Gauge&) { h.variables().set(150, 4096); },
     [](host::Host&, host::Gauge& g) { hydraulic_needle(g).header.position.y += 1; }},
    {"hydraulic pivot moved 1 pixel along the needle", "hydpress",
     [](host::Host& h, host::Gauge&) { h.variables().set(150, 8192); },
     [](host::Host&, host::Gauge& g) { hydraulic_needle(g).header.offset.x += 1; }},
    {"ADF needle turned by 1 degree", "rmiadf", [](host::Host& h, host::Gauge&) { h.variables().set(39, 30); },
     [](host::Host& h, host::Gauge&) { h.variables().set(39, 31); }},
    {"DME needle 1 turned by 1 degree", "rmivordme", [](host::Host& h, host::Gauge&) { h.variables().set(59, 200); },
     [](host::Host& h, host::Gauge&) { h.variables().set(59, 201); }},
    {"compass card turned by 1 degree", "rmivor", [](host::Host& h, host::Gauge&) { h.variables().set(81, 10); },
     [](host::Host& h, host::Gauge&) { h.variables().set(81, 11); }},
};

TEST(Golden, ToleranceFailsANeedleOneDegreeOrAPivotOnePixelOff) {
  const scenario::PictureTolerance tolerance = scenario::picture_tolerance();
  for (const Change& c : kChanges) {
    SCOPED_TRACE(c.name);
    host::Host host;
    host::Gauge& gauge = host.place(host.load(shipped(c.module)));
    c.setup(host, gauge);
    gauge.cycle();
    raster::Image before = gauge.picture();
    gauge.cycle();
    EXPECT_TRUE(scenario::compare_pictures(gauge.picture(), before, tolerance).matches(tolerance)) << "redrawn as is";
    // The records are the module's: a pivot moved here is put back below.
    const bool hydraulic = std::string(c.module) == "hydpress";
    const NeedleElement saved = hydraulic ? hydraulic_needle(gauge) : NeedleElement{};
    c.change(host, gauge);
    gauge.cycle();
    scenario::PictureDiff diff = scenario::compare_pictures(gauge.picture(), before, tolerance);
    EXPECT_FALSE(diff.matches(tolerance)) << diff.differing << " pixels differ by more than " << tolerance.levels;
    // Well beyond the tolerance, so the margin is not luck.
    EXPECT_GT(diff.differing, 4 * tolerance.pixels);
    if (hydraulic) hydraulic_needle(gauge) = saved;
  }
}

TEST(Golden, ToleranceLetsFilteringNoiseThrough) {
  const scenario::PictureTolerance tolerance = scenario::picture_tolerance();
  host::Host host;
  host::Gauge& gauge = host.place(host.load(shipped("hydpress")));
  host.variables().set(150, 6000);
  gauge.cycle();
  const raster::Image reference = gauge.picture();

  auto nudged = [&](int pixels, int levels) {
    raster::Image p = reference;
    int changed = 0;
    for (uint32_t& px : p.pixels) {
      if (changed == pixels) break;
      uint32_t g = px >> 8 & 0xFF;
      uint32_t moved = g + levels <= 255 ? g + levels : g - levels;
      px = (px & 0xFFFF00FF) | moved << 8;
      ++changed;
    }
    return p;
  };
  const long every = long(reference.pixels.size());
  struct Row {
    const char* name;
    int pixels, levels;
    bool matches;
  } rows[] = {
      {"every pixel off by the tolerated levels", int(every), tolerance.levels, true},
      {"the tolerated pixels off by any amount", int(tolerance.pixels), 200, true},
      {"one pixel more off", int(tolerance.pixels) + 1, tolerance.levels + 1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    scenario::PictureDiff d = scenario::compare_pictures(nudged(r.pixels, r.levels), reference, tolerance);
    EXPECT_EQ(d.matches(tolerance), r.matches) << d.differing;
  }
  raster::Image smaller(reference.width - 1, reference.height);
  EXPECT_FALSE(scenario::compare_pictures(smaller, reference, tolerance).matches(tolerance));
}

struct CommandRun {
  int code = -1;
  std::string out, err;
};

// gaugehost with these arguments, run from the folder `from` when one is given.
CommandRun gaugehost(const std::string& args, const fs::path& from = {}) {
  std::string out = (scratch() / "out.txt").string(), err = (scratch() / "err.txt").string();
  std::string cd = from.empty() ? "" : "cd '" + from.string() + "' && ";
  int status = std::system((cd + GAUGEHOST + " " + args + " >" + out + " 2>" + err).c_str());
  CommandRun r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::stringstream so, se;
  so << std::ifstream(out).rdbuf();
  se << std::ifstream(err).rdbuf();
  r.out = so.str();
  r.err = se.str();
  return r;
}

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

std::string needle_scenario(double token150) {
  std::ostringstream s;
  s.precision(17);
  s << "module " << shipped("hydpress") << "\nset 150 = " << token150 << "\nframes 1\nsnapshot needle\n"
    << "expect picture needle\n";
  return s.str();
}

TEST(Golden, ReferencesMissingUpdatedMatchedAndDiffed) {
  fs::remove_all(scratch());
  const fs::path scn = scratch() / "hyd.scn", reference = scratch() / "hyd" / "needle.png";
  const fs::path out = scratch() / "out";
  write(scn, needle_scenario(4096));
  std::string play = "play " + scn.string() + " -o " + out.string();

  CommandRun missing = gaugehost(play);
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, scn.string() + ":5: expected picture needle to match " + reference.string() +
                             ", got no reference (gaugehost play --update writes it)\n");

  CommandRun update = gaugehost(play + " --update");
  EXPECT_EQ(update.code, 0) << update.err;
  EXPECT_NE(update.out.find("updated " + reference.string()), std::string::npos) << update.out;
  ASSERT_TRUE(fs::exists(reference));

  CommandRun same = gaugehost(play);
  EXPECT_EQ(same.code, 0) << same.err;
  EXPECT_EQ(same.err, "");

  // One degree further: the picture no longer matches, the diff is written
  // beside the snapshot and the message names it; the reference is untouched.
  host::Host host;
  host::Gauge& gauge = host.place(host.load(shipped("hydpress")));
  write(scn, needle_scenario(4096 + hydraulic_tokens_per_degree(gauge)));
  auto reference_bytes = fs::file_size(reference);
  CommandRun moved = gaugehost(play + " --report " + (scratch() / "report.json").string());
  EXPECT_EQ(moved.code, 1);
  const fs::path diff = out / "needle.diff.png";
  EXPECT_NE(moved.err.find("; diff: " + diff.string() + "\n"), std::string::npos) << moved.err;
  EXPECT_NE(moved.err.find("pixels differing by up to"), std::string::npos) << moved.err;
  EXPECT_EQ(fs::file_size(reference), reference_bytes);
  raster::Image marked;
  std::string error;
  ASSERT_TRUE(raster::read_png(diff.string(), marked, error)) << error;
  long magenta = std::count(marked.pixels.begin(), marked.pixels.end(), 0xFFFF00FFu);
  EXPECT_GT(magenta, 100);
  EXPECT_EQ(marked.at(0, 0) >> 24, 255u) << "a faded opaque copy around the marks";

  nlohmann::json report = nlohmann::json::parse(std::ifstream(scratch() / "report.json"));
  const nlohmann::json& e = report["scenarios"][0]["expectations"][0];
  EXPECT_EQ(e["line"], 5);
  EXPECT_EQ(e["status"], "failed");
  EXPECT_EQ(e["expected"], "picture needle to match " + reference.string());

  // A reference that no `expect picture` names is reported by name.
  write(scn, needle_scenario(4096));
  fs::copy_file(reference, scratch() / "hyd" / "old.png");
  CommandRun unused = gaugehost(play);
  EXPECT_EQ(unused.code, 0);
  EXPECT_FALSE(fs::exists(diff)) << "the last run's diff stays beside a picture that matches";
  EXPECT_EQ(unused.err, "gaugehost: warning: " + (scratch() / "hyd" / "old.png").string() +
                            ": a reference no scenario uses (" + scn.string() + " has no \"expect picture old\")\n");

  write(scn, "module hydpress\nexpect picture needle\nsnapshot needle\n");
  CommandRun early = gaugehost(play);
  EXPECT_EQ(early.code, 2);
  EXPECT_EQ(early.err, "gaugehost: " + scn.string() +
                           ":2: expect picture needle: no \"snapshot needle\" before this line\n");
}

}  // namespace

// Something other than a file where a mismatch writes its diff picture (a
// folder, empty or not, a link) is none the host wrote: it is left as it is,
// whether the picture matches or not, and a mismatch says the diff is not
// written and why. A file there is replaced, as a diff an earlier run left.
TEST(Golden, ADiffPictureIsWrittenOnlyOverAFile) {
  fs::remove_all(scratch());
  const fs::path scn = scratch() / "hyd.scn", out = scratch() / "out", diff = out / "needle.diff.png";
  write(scn, needle_scenario(4096));
  const std::string play = "play " + scn.string() + " -o " + out.string();
  ASSERT_EQ(gaugehost(play + " --update").code, 0);
  host::Host host;
  const double degree = hydraulic_tokens_per_degree(host.place(host.load(shipped("hydpress"))));
  const fs::path elsewhere = scratch() / "elsewhere.png";
  struct Row {
    const char* name;
    std::function<void()> make;
    std::function<bool()> left;  // what was made is there as it was
    std::string said;            // how the message ends
  } rows[] = {
      {"an empty folder", [&] { fs::create_directories(diff); }, [&] { return fs::is_directory(diff); },
       "; the diff is not written: " + diff.string() + " is a folder, left as it is\n"},
      {"a folder with a file", [&] { write(diff / "keep.txt", "kept\n"); },
       [&] { return fs::exists(diff / "keep.txt"); },
       "; the diff is not written: " + diff.string() + " is a folder, left as it is\n"},
      {"a link to another file",
       [&] {
         write(elsewhere, "not a picture\n");
         fs::create_symlink(elsewhere, diff);
       },
       [&] { return fs::is_symlink(fs::symlink_status(diff)) && fs::file_size(elsewhere) == 14; },
       "; the diff is not written: " + diff.string() + " is a link, left as it is\n"},
      {"a file an earlier run left", [&] { write(diff, "an earlier diff\n"); },
       [&] { return fs::file_size(diff) != 16; }, "; diff: " + diff.string() + "\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(diff);
    write(scn, needle_scenario(4096));
    r.make();
    if (std::string(r.name) != "a file an earlier run left") {
      EXPECT_EQ(gaugehost(play).code, 0);
      EXPECT_TRUE(r.left()) << "a match leaves it";
    }
    write(scn, needle_scenario(4096 + degree));
    CommandRun moved = gaugehost(play);
    EXPECT_EQ(moved.code, 1);
    EXPECT_TRUE(moved.err.ends_with(r.said)) << moved.err;
    EXPECT_TRUE(r.left());
  }
}

// --update cannot write a reference where a folder stands, or into a
// reference folder that is a file: bad input saying which, and it is left.
TEST(Golden, UpdateSaysWhatIsInTheWayOfAReference) {
  const fs::path scn = scratch() / "hyd.scn", references = scratch() / "hyd", reference = references / "needle.png";
  struct Row {
    const char* name;
    fs::path made;      // a folder, or a file
    bool folder;
    std::string said;   // after "cannot write the reference REFERENCE: "
  } rows[] = {
      {"a folder in the reference's place", reference, true, "it is a folder"},
      {"the reference folder is a file", references, false, references.string() + " is a file, not a folder"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(scratch());
    write(scn, needle_scenario(4096));
    if (r.folder) fs::create_directories(r.made / "inside");
    else write(r.made, "a file\n");
    CommandRun run = gaugehost("play " + scn.string() + " -o " + (scratch() / "out").string() + " --update");
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "gaugehost: " + scn.string() + ":5: cannot write the reference " + reference.string() + ": " +
                           r.said + "\n");
    EXPECT_EQ(fs::is_directory(r.made), r.folder);
  }
}

// --update with --no-pictures would write no reference and pass: refused
// before the run, as --update with --fuzz is.
TEST(Golden, UpdateWithoutPicturesIsRefused) {
  fs::remove_all(scratch());
  const fs::path scn = scratch() / "hyd.scn";
  write(scn, needle_scenario(4096));
  CommandRun run = gaugehost("play " + scn.string() + " --no-pictures --update");
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "gaugehost: --update rewrites a scenario's reference pictures; with --no-pictures none is "
                     "compared or written\n");
  EXPECT_FALSE(fs::exists(scratch() / "hyd"));
}

// Snapshots that would land in the scenario's reference folder (-o naming it,
// or no -o run from inside it) would replace the references before they are
// compared: refused before anything runs, and every reference is left as it was.
TEST(Golden, SnapshotsIntoTheReferenceFolderAreRefused) {
  fs::remove_all(scratch());
  const fs::path scn = scratch() / "hyd.scn", references = scratch() / "hyd";
  write(scn, needle_scenario(4096));
  ASSERT_EQ(gaugehost("play " + scn.string() + " -o " + (scratch() / "out").string() + " --update").code, 0);
  // Another picture than the reference's from here on.
  write(scn, needle_scenario(12288));
  const auto bytes = fs::file_size(references / "needle.png");
  const auto written = fs::last_write_time(references / "needle.png");
  struct Row {
    const char* name;
    std::string args;
    fs::path from;
  } rows[] = {
      {"-o the reference folder", "play " + scn.string() + " -o " + references.string()},
      {"-o the reference folder, spelt otherwise", "play " + scn.string() + " -o " + (references / ".." / "hyd/").string()},
      {"-o the reference folder, --update", "play " + scn.string() + " -o " + references.string() + " --update"},
      {"no -o, from inside the reference folder", "play ../hyd.scn", references},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CommandRun run = gaugehost(r.args, r.from);
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_NE(run.err.find(":5: expect picture needle: the snapshots would go to "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(", the scenario's reference folder, over the references they are compared with "
                           "(give -o another folder)\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(fs::file_size(references / "needle.png"), bytes);
    EXPECT_EQ(fs::last_write_time(references / "needle.png"), written);
    for (const fs::directory_entry& e : fs::directory_iterator(references)) {
      if (e.path().extension() == ".png") {
        EXPECT_EQ(e.path().filename(), "needle.png") << "no picture written there";
      }
    }
  }
}

// A scenario with no extension has no folder name to keep its references in
// (it would be the scenario itself): refused at its first `expect picture`,
// with or without --update, and the file stays as it was.
TEST(Golden, AScenarioWithoutAnExtensionSaysWhereReferencesGo) {
  fs::remove_all(scratch());
  const fs::path scn = scratch() / "hyd";
  write(scn, needle_scenario(4096));
  const auto bytes = fs::file_size(scn);
  for (const char* update : {"", " --update"}) {
    SCOPED_TRACE(update);
    CommandRun run = gaugehost("play " + scn.string() + " -o " + (scratch() / "out").string() + update);
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_NE(run.err.find(":5: expect picture needle: a scenario's reference pictures go in a folder named after "
                           "it without its extension, and hyd has none to leave out (name it hyd.scn)"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::is_regular_file(scn));
    EXPECT_EQ(fs::file_size(scn), bytes);
  }
  fs::rename(scn, scratch() / "hyd.scn");
  EXPECT_EQ(gaugehost("play " + (scratch() / "hyd.scn").string() + " -o " + (scratch() / "out").string() + " --update").code, 0);
}

// Two `expect picture NAME` lines after snapshots of different pictures share
// one reference: --update sets it from the first and fails the second, rather
// than passing with a reference the first line fails on the next run.
TEST(Golden, UpdateKeepsOneReferenceForEachName) {
  fs::remove_all(scratch());
  const fs::path scn = scratch() / "hyd.scn", reference = scratch() / "hyd" / "needle.png";
  const std::string twice = needle_scenario(4096) + "set 150 = 12288\nframes 1\nsnapshot needle\nexpect picture needle\n";
  write(scn, twice);
  const std::string play = "play " + scn.string() + " -o " + (scratch() / "out").string();
  CommandRun update = gaugehost(play + " --update");
  EXPECT_EQ(update.code, 1) << update.err;
  EXPECT_NE(update.err.find(scn.string() + ":9: expected picture needle to match " + reference.string() + ", got "),
            std::string::npos)
      << update.err;
  EXPECT_NE(update.err.find("; line 5 of this run holds that reference to another picture (--update keeps one "
                            "reference a name: give these snapshots different names)\n"),
            std::string::npos)
      << update.err;
  // The reference is the first line's: a run without the second line passes.
  write(scn, needle_scenario(4096));
  EXPECT_EQ(gaugehost(play).code, 0);
  // The same picture twice under one name is fine.
  write(scn, needle_scenario(4096) + "frames 1\nsnapshot needle\nexpect picture needle\n");
  CommandRun same = gaugehost(play + " --update");
  EXPECT_EQ(same.code, 0) << same.err;
  EXPECT_EQ(same.out.find("updated"), std::string::npos) << same.out;
}
