// The scenario runner, on one module and on a panel: exit codes, and messages
// that name the file and line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "host/gauge.h"
#include "host/host.h"
#include "host/panel/decor.h"
#include "host/raster/bmp.h"
#include "host/scenario/scenario.h"

namespace fs = std::filesystem;

namespace {

// Feeds small scripts to scenario::run_text, or to the gaugehost program in the command line
// tests, and checks the exit code, the start of standard error and, in some tests, the log and
// pictures written. Many tests are tables whose rows go through run(), which catches both output
// streams in strings and returns them with the code. The codes are 0 for a script that passed, 1
// for an expectation that failed and 2 for input that is refused. PanelScenario gives each test a
// folder with a layout file in it and calls run() with a script path inside that folder.
struct Outcome {
  int code;
  std::string out, err;
};

// The text comes from memory, so the file name need not exist on disk; messages begin with it, and
// panel and module files named by a relative path are looked up beside it. The output folder comes
// before the file name, so a caller that changes the name passes the folder too, empty when it
// reads no log or pictures.
Outcome run(const std::string& text, const std::string& output_dir = "",
            const std::string& file = "test.scn") {
  std::ostringstream out, err;
  scenario::Options options;
  options.module_dirs = {GAUGESET_MODULE_DIR};
  options.panels_dir = GAUGESET_SOURCE_DIR "/panels";
  options.output_dir = output_dir;
  options.out = &out;
  options.err = &err;
  int code = scenario::run_text(file, text, options);
  return {code, out.str(), err.str()};
}

// A run stops at its first failing expectation, so a row may chain several and exit 0 only if all
// held. An "expect events" uses up the events it matched: in the first row the press is accounted
// for, and the later "expect no events" speaks of the move and release alone. An event written
// without a value matches whatever value came. The throttle drag in 3 steps gives four events, the
// press with 0 and one for each step, the last with 8191.
TEST(Scenario, PassingScriptsExitZero) {
  struct Row {
    const char* name;
    const char* text;
  } rows[] = {
      {"yoke press and hover",
       "module yoketoggle\n"
       "hover 18 18   # the corner pixel is inside\n"
       "expect cursor 5\nexpect help 0x98CC\n"
       "press 18 18\nexpect events 65908=0\nmove 3 3\nrelease 3 3\nexpect no events\n"},
      {"throttle drag and the sim model",
       "set 163 = 16383\n"
       "module throttlequad\n"
       "drag 10 60 to 10 30 steps 3\n"
       "expect events 65820=0 65820 65820 65820=8191\n"
       "frames 1\n"
       "expect token 128 = 8191\nexpect value root/0/0 = 8191\nexpect value root/0 y = 8191\n"
       "expect value root/1/0 = 16383\nexpect value root/1/0 x = 0\n"
       "expect shown root/0/0\nexpect pixel 25 22 clear\nexpect pixel 0 0 clear\n"},
      {"half size, value within a tolerance",
       "module throttlequad size 63\nset 128=8191.5\nframes 2\n"
       "expect value root/0/0 = 8190 within 2\nclick 5 15\nclear\nexpect no events\n"},
      {"comments and blank lines",
       "# a comment line\n\n   \nmodule yoketoggle  # trailing comment\nframes 1\n"},
      {"a lone 0, fractions and hex are no leading zeros",
       "module throttlequad size 0x3F\nset 128 = 0\nset 300 = 0.5\nset 301=0x10\nhover 0 0x0A\nframes 0x1\n"
       "expect token 128 = 0\nexpect token 300 = 0.5 within 0\nexpect token 301 = 16\n"
       "expect value root/0/0 = 0.0\n"},
      {"nan and the infinities are set and expected as themselves",
       "module yoketoggle\nset 150 = nan\nset 151 = inf\nset 152 = -inf\nframes 1\n"
       "expect token 150 = nan\nexpect token 151 = inf\nexpect token 152 = -inf within 1\n"},
      {"an expectation's = written as set's",
       "module throttlequad\nset 128=8191\nframes 1\nexpect token 128=8191\nexpect token 128 =8191\n"
       "expect token 128= 8191 within 0\nexpect value root/0/0=8191\nexpect value root/0/0 y=8191\n"
       "expect value root/0/0 y =8191 within 0\n"},
      {"a nan in a flag word follows the store's rule",
       "module yoketoggle\nset 55 = 0x88\nset 55 = nan\nexpect token 55 = 0\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Outcome o = run(r.text);
    EXPECT_EQ(o.code, 0) << o.err;
    // Nothing on standard error but the warnings about tokens no gauge reads
    // (these rows set some on purpose).
    std::istringstream err(o.err);
    for (std::string line; std::getline(err, line);)
      EXPECT_NE(line.find("the gauge does not read token"), std::string::npos) << line;
    // The verdict goes to standard output; the table of failing scripts below checks that nothing
    // is printed there.
    EXPECT_NE(o.out.find("test.scn: passed"), std::string::npos) << o.out;
  }
}

// Messages for exit code 1 start with the file and line, while those for code 2 have "gaugehost:"
// in front. Numbers are printed so that they read back as the same double: 0.1 stays 0.1, its
// neighbour needs 0.10000000000000002, and 1e-7 comes out as 1e-07. A quote inside a text is shown
// as \x22. A nan meets no tolerance, not even 1e300, and 1e308 is not taken for inf.
TEST(Scenario, FailedExpectationExitsOneNamingLineExpectedAndGot) {
  struct Row {
    const char* name;
    const char* text;
    const char* message;  // the whole first line of stderr
  } rows[] = {
      {"wrong event value", "module yoketoggle\nclick 5 5\nexpect events 65908=1\n",
       "test.scn:3: expected events 65908=1, got 65908=0"},
      {"events where none were expected", "module yoketoggle\n\nclick 5 5\nexpect no events\n",
       "test.scn:4: expected no events, got 65908=0"},
      {"missing events", "module throttlequad\nclick 10 100\nexpect events 65820\n",
       "test.scn:3: expected events 65820, got none"},
      {"cursor", "module throttlequad\nhover 10 100\nexpect cursor 5\n",
       "test.scn:3: expected cursor 5 at (10,100), got none"},
      {"help", "module yoketoggle\nhover 3 3\nexpect help 0xA428\n",
       "test.scn:3: expected help 0xA428 at (3,3), got 0x98CC"},
      {"value", "module throttlequad\nset 128 = 100\nframes 1\nexpect value root/0 = 99 within 0.5\n",
       "test.scn:4: expected y of root/0 = 99 within 0.5, got 100"},
      {"token", "module yoketoggle\nclick 1 1\nexpect token 1000 = 1\n",
       "test.scn:3: expected token 1000 = 1, got 0"},
      {"hidden", "module yoketoggle\nexpect hidden root\n", "test.scn:2: expected root hidden, it is shown"},
      {"a # inside quotes is text", "module fuelqty\nframes 1\nexpect text root/1 = \"a # \\\"b\\\"\"  # c\n",
       "test.scn:3: expected text of root/1 = \"a # \\x22b\\x22\", got \"    0\""},
      {"pixel", "module yoketoggle\nframes 1\nexpect pixel 0 0 = 0x808080\n",
       "test.scn:3: expected pixel (0,0) = 0x808080, got clear"},
      {"values a last bit apart print apart",
       "module throttlequad\nset 128 = 0.30000000000000004\nframes 1\nexpect value root/0/0 = 0.3 within 0\n",
       "test.scn:4: expected y of root/0/0 = 0.3 within 0, got 0.30000000000000004"},
      {"tokens a last bit apart print apart",
       "module yoketoggle\nset 300 = 0.1\nexpect token 300 = 0.10000000000000002 within 0\n",
       "test.scn:3: expected token 300 = 0.10000000000000002 within 0, got 0.1"},
      {"large and small values in full",
       "module yoketoggle\nset 300 = 123456789012.5\nexpect token 300 = 1e-7\n",
       "test.scn:3: expected token 300 = 1e-07, got 123456789012.5"},
      {"an infinity is not near a large value", "module yoketoggle\nset 300 = 1e308\nexpect token 300 = inf\n",
       "test.scn:3: expected token 300 = inf, got 1e+308"},
      {"nan is only nan", "module yoketoggle\nset 300 = nan\nexpect token 300 = 0 within 1e300\n",
       "test.scn:3: expected token 300 = 0 within 1e+300, got nan"},
      {"the first failure ends the run",
       "module yoketoggle\nexpect cursor 1\nexpect cursor 2\n",
       "test.scn:2: expected cursor 1 at (-1,-1), got none"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Outcome o = run(r.text);
    EXPECT_EQ(o.code, 1);
    // find returns npos when there is no newline, and substr then takes the whole text, so this
    // works for one line as for several.
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')), r.message);
    EXPECT_EQ(o.out, "");
  }
}

TEST(Scenario, MalformedInputExitsTwoNamingLine) {
  struct Row {
    const char* name;
    const char* text;
    // The wording is pinned whole, with the list of what would have been accepted where the
    // message gives one, so a new kind of expectation or a changed limit needs its row here
    // edited.
    const char* message;
  } rows[] = {
      {"unknown command", "module yoketoggle\n\nfrobnicate 3\n",
       "gaugehost: test.scn:3: unknown command \"frobnicate\""},
      {"pixel before any frame", "module yoketoggle\nexpect pixel 1 1 clear\n",
       "gaugehost: test.scn:2: pixel (1,1) is outside the picture, which is 0 x 0 (no frame drawn yet)"},
      {"pixel off the picture", "module yoketoggle\nframes 1\nexpect pixel 0 19 = 0x808080\n",
       "gaugehost: test.scn:3: pixel (0,19) is outside the picture, which is 19 x 19"},
      {"malformed before a failing expectation runs nothing",
       "module yoketoggle\nexpect cursor 1\nclick 1\n", "gaugehost: test.scn:3: missing y"},
      {"not a number", "module yoketoggle\nclick 1 two\n",
       "gaugehost: test.scn:2: y \"two\" is not a whole number"},
      {"trailing words", "module yoketoggle\nframes 1 2\n",
       "gaugehost: test.scn:2: unexpected \"2\" at the end of the line"},
      {"zero frames", "module yoketoggle\nframes 0\n",
       "gaugehost: test.scn:2: frame count 0 is out of range (1 to 1000000)"},
      {"set without =", "set 128 16383\nmodule yoketoggle\n",
       "gaugehost: test.scn:1: expected \"=\" after the token, found \"16383\""},
      {"octal-looking number", "module yoketoggle\nclick 010 1\n",
       "gaugehost: test.scn:2: x \"010\" has a leading zero (write decimal numbers without one, hex with 0x)"},
      {"unclosed string", "module yoketoggle\nexpect text root = \"abc\n",
       "gaugehost: test.scn:2: string not closed with \""},
      {"a Windows path in quotes", "module \"C:\\My Gauges\\yoketoggle.gau\"\n",
       "gaugehost: test.scn:1: unknown escape \\M in a string (inside quotes a backslash is written "
       "\\\\, a quote \\\"; / also separates folders)"},
      {"unknown expectation", "module yoketoggle\nexpect colour red\n",
       "gaugehost: test.scn:2: unknown expectation \"colour\" (events, no events, value, text, "
       "hidden, shown, cursor, help, token, pixel, picture)"},
      {"bad path", "module yoketoggle\nexpect shown root/x\n",
       "gaugehost: test.scn:2: element path \"root/x\": \"x\" is not a child index (0 to 255)"},
      {"path naming no element", "module throttlequad\nexpect shown root/0/1\n",
       "gaugehost: test.scn:2: no element root/0/1: root/0 has 1 child"},
      {"command before the module", "frames 1\nmodule yoketoggle\n",
       "gaugehost: test.scn:1: \"frames 1\" needs a gauge: name the module or panel first (module "
       "NAME or panel FILE)"},
      {"two modules", "module yoketoggle\nmodule throttlequad\n",
       "gaugehost: test.scn:2: a scenario names one module; this is the second"},
      {"no module", "# nothing\n",
       "gaugehost: test.scn: no module or panel named (module NAME or panel FILE)"},
      {"module not found", "module nosuchgauge\n",
       "gaugehost: test.scn:1: module \"nosuchgauge\" not found in " GAUGESET_MODULE_DIR},
      {"gauge prefix in a module scenario", "module yoketoggle\nexpect shown yoketoggle:root\n",
       "gaugehost: test.scn:2: element path \"yoketoggle:root\": a module scenario names elements "
       "without a gauge (root)"},
      {"snapshot name with a folder", "module yoketoggle\nsnapshot ../x\n",
       "gaugehost: test.scn:2: snapshot name \"../x\": use letters, digits, _ - and ."},
      {"snapshot name of dots", "module yoketoggle\nsnapshot ..\n",
       "gaugehost: test.scn:2: snapshot name \"..\": begin it with a letter, digit, _ or - (not .)"},
      {"hidden snapshot name", "module yoketoggle\nsnapshot .x\n",
       "gaugehost: test.scn:2: snapshot name \".x\": begin it with a letter, digit, _ or - (not .)"},
      {"size out of range", "module yoketoggle size 0\n",
       "gaugehost: test.scn:1: size \"0\": expected W or WxH (each 1 to 8192)"},
      {"not a value", "set 128 = abc\nmodule yoketoggle\n",
       "gaugehost: test.scn:1: value \"abc\" is not a number (decimal, 0x hex, nan, inf or -inf)"},
      {"a tolerance that is no distance", "module yoketoggle\nexpect token 1 = 0 within nan\n",
       "gaugehost: test.scn:2: tolerance must be a finite number, not negative"},
      {"a field the slider has not", "module throttlequad\nframes 1\nexpect value root/0/0 value = 16383\n",
       "gaugehost: test.scn:3: expect value root/0/0 value: a slider has no value (its fields: x, y)"},
      {"a field of a static image", "module throttlequad\nframes 1\nexpect value root x = 0\n",
       "gaugehost: test.scn:3: expect value root x: a static image has no values to expect"},
      {"text of an element that is no string", "module yoketoggle\nexpect text root = \"\"\n",
       "gaugehost: test.scn:2: expect text root: a static image has no text"},
      {"an event id beyond 32 bits", "module yoketoggle\nexpect events 4294967296\n",
       "gaugehost: test.scn:2: event \"4294967296\": id 4294967296 is out of range (0 to 4294967295)"},
      {"an event that is no number", "module yoketoggle\nexpect events yoke\n",
       "gaugehost: test.scn:2: event \"yoke\": expected ID or ID=VALUE"},
      {"a control character in a word", "module yoketoggle\nframes 1\x01\n",
       "gaugehost: test.scn:2: unexpected control character 0x01"},
      {"a control character between words", "module yoketoggle\nframes \x7F 1\n",
       "gaugehost: test.scn:2: unexpected control character 0x7F"},
      {"a Ctrl-Z followed by a line end", "module yoketoggle\r\nframes 1\r\n\x1A\r\n",
       "gaugehost: test.scn:3: unexpected control character 0x1A (a Ctrl-Z, the old end-of-file mark, stands only "
       "at the very end of the file)"},
      {"reload in a module scenario", "module yoketoggle\nreload yoketoggle\n",
       "gaugehost: test.scn:2: reload GAUGE needs a panel, named first (panel FILE): it names a gauge the panel "
       "places"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Outcome o = run(r.text);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')), r.message);
  }
  // Lines ending in a lone CR (older editors) are lines, numbered as an editor shows them.
  {
    Outcome o = run("module yoketoggle\rframes 1\r\rwidget 3\r");
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err.rfind("gaugehost: test.scn:4: ", 0), 0u) << o.err;
  }
  // Saved as UTF-16 (Notepad's "Unicode", either byte order, with its mark or
  // without): said so, not a NUL byte in line 1.
  for (const std::string& utf16 : {std::string("\xFF\xFEm\0o\0d\0", 8), std::string("\xFE\xFF\0m\0o\0d", 8),
                                    std::string("m\0o\0d\0", 6), std::string("\0m\0o\0d", 6)}) {
    // These strings are built with an explicit length, because they hold NUL bytes and a string
    // made from the bare literal would stop at the first one.
    Outcome o = run(utf16);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, "gaugehost: test.scn:1: the file is UTF-16 text; save it as UTF-8\n");
  }
  // UTF-32, its mark in either byte order: named as what it is.
  for (const std::string& utf32 : {std::string("\xFF\xFE\0\0m\0\0\0", 8), std::string("\0\0\xFE\xFF\0\0\0m", 8)}) {
    // The little-endian UTF-32 mark FF FE 00 00 opens with the two bytes of the UTF-16 mark FF FE,
    // so the longer one has to be ruled out first or the file would be named UTF-16.
    Outcome o = run(utf32);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, "gaugehost: test.scn:1: the file is UTF-32 text; save it as UTF-8\n");
  }
}

// DOS-era editors end a file with a Ctrl-Z: taken as the very last byte only,
// as a panel.cfg takes it.
TEST(Scenario, ACtrlZIsTakenAsTheVeryLastByteOnly) {
  const std::string script = "module yoketoggle\r\nframes 1\r\nexpect no events";
  const std::string misplaced =
      "unexpected control character 0x1A (a Ctrl-Z, the old end-of-file mark, stands only at the very end of the "
      "file)";
  struct Row {
    const char* name;
    std::string text;
    std::string message;  // after "gaugehost: test.scn", or empty when the file is taken
  } rows[] = {
      {"after CR LF", script + "\r\n\x1A", ""},
      {"after LF", "module yoketoggle\nframes 1\n\x1A", ""},
      {"after a lone CR", "module yoketoggle\rframes 1\r\x1A", ""},
      {"right after the last line", script + "\x1A", ""},
      {"in a file with a UTF-8 byte order mark", "\xEF\xBB\xBF" + script + "\r\n\x1A", ""},
      {"twice", script + "\r\n\x1A\x1A", ":4: " + misplaced},
      {"inside a line", "module yoketoggle\nframes\x1A 1\n", ":2: " + misplaced},
      {"before more lines", "module yoketoggle\n\x1A\nframes 1\n", ":2: " + misplaced},
      {"a Ctrl-Y at the end", script + "\r\n\x19", ":4: unexpected control character 0x19"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Outcome o = run(r.text);
    if (r.message.empty()) {
      EXPECT_EQ(o.code, 0) << o.err;
      EXPECT_EQ(o.err, "");
      continue;
    }
    EXPECT_EQ(o.code, 2);
    // "gaugehost: test.scn" is 19 characters, so the cut compares just as much as the row spells
    // out; text after a shorter message is left open.
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')).substr(0, 19 + r.message.size()), "gaugehost: test.scn" + r.message)
        << o.err;
  }
}

// An element path past the host's walk of the tree (its first 1024 elements)
// names an element the host neither shows nor checked: refused, its children
// list never read.
TEST(Scenario, AnElementPastTheHostsWalkIsRefused) {
  const std::string module = "module " GAUGESET_FIXTURE_DIR "/lint_large_tree.so\nframes 1\n";
  Outcome walked = run(module + "expect shown root/8/11\n");
  EXPECT_EQ(walked.code, 0) << walked.err;
  const struct {
    const char* path;
    // For root/8/12/0 this is its parent: the path is followed from the root, and the first
    // element past the walk ends it, before its children are looked at.
    const char* refused;  // the element the message names
  } rows[] = {{"root/8/12", "root/8/12"}, {"root/8/12/0", "root/8/12"}, {"root/8/249", "root/8/249"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    Outcome past = run(module + "expect shown " + r.path + "\n");
    EXPECT_EQ(past.code, 2);
    EXPECT_EQ(past.err, "gaugehost: test.scn:3: element " + std::string(r.refused) +
                            " lies past the elements the host walks (the first 1024 of the tree, 64 levels deep): "
                            "it is not shown\n");
  }
}

// A word a fuzz run or a recorded session writes (a module or panel path) reads
// back as the same text, whatever it holds.
TEST(Scenario, WrittenWordsReadBackAsTheSameText) {
  // Beside a plain name, these hold what has a meaning in a scenario line or cannot stand there
  // raw: a space and a # that would end the word, a backslash and a quote that need an escape,
  // control characters, and the empty word, which would vanish without quotes. The last one checks
  // that UTF-8 bytes come through unchanged.
  const std::string words[] = {"hydpress", "my gauges/hydpress.so", "C:\\My Gauges\\x.gau", "a#b", "say \"hi\"",
                               "", "tab\there", "odd\x01name", "ctrl-z\x1A", "del\x7F", "café/日本.so"};
  for (const std::string& w : words) {
    SCOPED_TRACE(w);
    scenario::Script script;
    scenario::ParseError error;
    // Parsing alone is enough: it does not look for the module, so these names need not exist.
    ASSERT_TRUE(scenario::parse("t.scn", "module " + scenario::scenario_word(w) + "\n", script, error)) << error.what();
    ASSERT_EQ(script.steps.size(), 1u);
    EXPECT_EQ(script.steps[0].name, w);
  }
}

// Leading zeros are refused wherever a number goes, naming what it is.
// A panel file given to play where a scenario goes says what it is and how
// a scenario names it; a scenario with the same text does not.
TEST(Scenario, APanelFileGivenAsAScenarioIsNamedSo) {
  const std::string cfg = "// a simulator panel\n[Window Titles]\nWindow00=Main\n";
  const struct {
    // The hint follows the extension and not the text: the same cfg gets it as panel.cfg and goes
    // without as test.scn, and .PANEL in capitals counts too.
    const char* file;
    std::string text, message;
  } rows[] = {
      {"panel.cfg", cfg,
       "gaugehost: panel.cfg:1: unknown command \"//\" (panel.cfg looks like a panel file: play takes a "
       "scenario, which names it in a line `panel panel.cfg`; `gaugehost panel panel.cfg` shows it)"},
      {"my.PANEL", "size 100 100\n",
       "gaugehost: my.PANEL:1: unknown command \"size\" (my.PANEL looks like a panel file: play takes a "
       "scenario, which names it in a line `panel my.PANEL`; `gaugehost panel my.PANEL` shows it)"},
      {"test.scn", cfg, "gaugehost: test.scn:1: unknown command \"//\""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file);
    Outcome o = run(r.text, "", r.file);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')), r.message);
  }
}

TEST(Scenario, LeadingZerosAreRefusedNamingTheNumber) {
  struct Row {
    const char* text;    // line 2, after "module yoketoggle"
    const char* number;  // the start of the message: what and the text
  } rows[] = {
      {"set 128 = 0100", "value \"0100\""},
      {"set 128=0100", "value \"0100\""},
      {"set 128 =-07", "value \"-07\""},
      {"set 0128 = 1", "token \"0128\""},
      {"hover 010 010", "x \"010\""},
      {"press 1 -010", "y \"-010\""},
      {"drag 1 1 to 2 2 steps 03", "step count \"03\""},
      {"frames 01", "frame count \"01\""},
      {"fail 01", "failure key \"01\""},
      {"expect cursor 05", "cursor \"05\""},
      {"expect help 010", "help id \"010\""},
      {"expect token 0128 = 1", "token \"0128\""},
      {"expect token 128 = 00.5", "expected value \"00.5\""},
      {"expect token 128 = 1 within 01", "tolerance \"01\""},
      {"expect pixel 1 1 = 0x000000 within 08", "tolerance \"08\""},
      {"expect events 065908", "event \"065908\": id \"065908\""},
      {"expect events 65908=01", "event \"65908=01\": value \"01\""},
      {"expect shown root/00", "element path \"root/00\": child index \"00\""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    Outcome o = run(std::string("module yoketoggle\n") + r.text + "\n");
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, std::string("gaugehost: test.scn:2: ") + r.number +
                         " has a leading zero (write decimal numbers without one, hex with 0x)\n");
  }
  Outcome size = run("module yoketoggle size 019\n");
  EXPECT_EQ(size.err, "gaugehost: test.scn:1: size \"019\": width \"019\" has a leading zero (write decimal "
                      "numbers without one, hex with 0x)\n");
}

// A quoted string may hold control characters, and a gauge's text any bytes:
// messages, the log's copy of the line and its FAILED line write them as the
// log writes a gauge's text (\xNN), never raw; what is compared is the text
// as it is. The fixture's readout (root/3) is "\x01\x1B\xB0\"\\".
TEST(Scenario, ControlCharactersArePrintedEscaped) {
  const std::string fixture = GAUGESET_FIXTURE_DIR "/text_control_bytes.so";
  const fs::path dir = fs::path(GAUGESET_BINARY_DIR) / "scenario_test_out" / "control_characters";
  // Bytes from 0x80 up are written in two ways, as the first two rows show: in the log's copy of a
  // scenario line the byte 0xB0 stays as it is, while in a text taken from a gauge it becomes the
  // four characters \xB0.
  struct Row {
    const char* name;
    std::string text;
    int code;
    std::string message;  // the first line of standard error
    std::string logged;   // a line the log holds, or empty
  } rows[] = {
      {"the exact bytes pass", "module " + fixture + "\nframes 1\nexpect text root/3 = \"\x01\x1B\xB0\\\"\\\\\"\n",
       0, "", "test.scn:3: expect text root/3 = \"\\x01\\x1B\xB0\\\"\\\\\""},
      {"the gauge's text", "module " + fixture + "\nframes 1\nexpect text root/3 = \"x\"\n", 1,
       "test.scn:3: expected text of root/3 = \"x\", got \"\\x01\\x1B\\xB0\\x22\\x5C\"",
       "FAILED: test.scn:3: expected text of root/3 = \"x\", got \"\\x01\\x1B\\xB0\\x22\\x5C\""},
      {"the expected text", "module fuelqty\nframes 1\nexpect text root/0 = \"\x1B[2J\x07\"\n", 1,
       "test.scn:3: expected text of root/0 = \"\\x1B[2J\\x07\", got \"    0\"",
       "test.scn:3: expect text root/0 = \"\\x1B[2J\\x07\""},
      {"a module name", "module \"no\x1B[2Jsuch\"\n", 2,
       "gaugehost: test.scn:1: module \"no\\x1B[2Jsuch\" not found in " GAUGESET_MODULE_DIR,
       "BAD INPUT: test.scn:1: module \"no\\x1B[2Jsuch\" not found in " GAUGESET_MODULE_DIR},
      {"a word the parser refuses", "module yoketoggle\nframes \"1\x08\x7F\"\n", 2,
       "gaugehost: test.scn:2: frame count \"1\\x08\\x7F\"", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Otherwise a row whose run wrote no log could be checked against the log of the row before.
    fs::remove_all(dir);
    Outcome o = run(r.text, dir.string());
    EXPECT_EQ(o.code, r.code) << o.err;
    // Compares as many characters as the row gives. The passing row gives none, so this check
    // matches anything there and the exit code decides.
    EXPECT_EQ(o.err.substr(0, r.message.size()), r.message) << o.err;
    // The cast matters where char is signed: the byte 0xB0 would be negative there and so count as
    // below 0x20. A newline is let through because it ends a message.
    for (char c : o.err + o.out)
      EXPECT_FALSE((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) << "a raw control character";
    if (r.logged.empty()) continue;
    std::ifstream log(dir / "test.log");
    std::stringstream text;
    text << log.rdbuf();
    // The added newline ties the text to the end of a line, so a logged line with more after it
    // does not match.
    EXPECT_NE(text.str().find(r.logged + "\n"), std::string::npos) << text.str();
  }
}

// The first snapshot comes ahead of any "frames" line and must still be the full 19 x 19 picture,
// although "expect pixel" at that point is refused because the picture is 0 x 0.
TEST(Scenario, SnapshotsAndLogGoToTheOutputFolder) {
  fs::path dir = fs::path(GAUGESET_BINARY_DIR) / "scenario_test_out" / "snapshots";
  fs::remove_all(dir);
  Outcome o = run("module yoketoggle\nsnapshot before\nframes 1\nclick 5 5\nsnapshot after\n",
                  dir.string());
  ASSERT_EQ(o.code, 0) << o.err;
  // Each snapshot is the gauge's picture as the host draws it (the button's
  // picture does not change with the click).
  host::Host host;
  // A second host loads the module from its file, apart from the runner, and one cycle gives the
  // picture both snapshots are held against.
  host::Gauge& gauge = host.place(host.load(GAUGESET_MODULE_DIR "/yoketoggle.so"));
  gauge.cycle();
  for (const char* name : {"before", "after"}) {
    SCOPED_TRACE(name);
    raster::Image snapshot;
    std::string error;
    ASSERT_TRUE(raster::read_png((dir / (std::string(name) + ".png")).string(), snapshot, error)) << error;
    EXPECT_EQ(snapshot.width, 19);
    EXPECT_EQ(snapshot.height, 19);
    EXPECT_TRUE(snapshot.pixels == gauge.picture().pixels) << "not the gauge's picture";
  }
  std::ifstream log(dir / "test.log");
  std::stringstream text;
  text << log.rdbuf();
  // With the line and its event in one search text, the event must come directly below the click
  // that fired it.
  EXPECT_NE(text.str().find("test.scn:4: click 5 5\n  event 65908=0\n"), std::string::npos) << text.str();
}

// ---- panel scenarios ----------------------------------------------------------

// A small panel: the yoke button at 10,10 (19 x 19), the throttle quadrant at
// half size at 100,0 (63 x 90), the fuel readout at 200,0 (149 x 149). The
// scenarios are read as if written beside it, in a folder of each test's own
// (the tests may run at the same time).
class PanelScenario : public testing::Test {
 protected:
  // Runs before each test. The folder is named after the test, emptied of what an earlier run left
  // and made anew before the two files are written into it.
  void SetUp() override {
    dir_ = fs::path(GAUGESET_BINARY_DIR) / "scenario_test_out" / "panel" /
           testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before a test reads it. The tests count on the values set here: the throttle shows 4096,
    // from token 128, until a script changes it.
    std::ofstream(dir_ / "test.panel") << "panel \"Scenario test panel\"\n"
                                          "size 400x200\n"
                                          "background 102030\n"
                                          "gauge yoketoggle   at 10,10\n"
                                          "gauge throttlequad at 100,0 size 63\n"
                                          "gauge fuelqty      at 200,0\n"
                                          "set 128=4096\n"
                                          "set 305=0\n";
    std::ofstream(dir_ / "missing-module.panel") << "panel \"x\"\nsize 100x100\n\ngauge nosuchgauge at 0,0\n";
  }
  const fs::path& dir() const { return dir_; }
  // No such file is written; the path serves to place the script, so that "panel test.panel" finds
  // the layout, and to begin its messages.
  std::string scn() const { return (dir_ / "test.scn").string(); }
  Outcome play(const std::string& text, const std::string& output_dir = "") const {
    return run(text, output_dir, scn());
  }

 private:
  fs::path dir_;
};

// The layout's numbers carry the rows. The button covers 10 to 28 each way, so 28,28 hits it while
// 9,10 and 29,10 miss. The throttle is at half size: 15 panel pixels, from 30 up to 15, give the
// 8191 that took 30 pixels in the module test, and the drag ends over the button without firing
// its event. After the reload the lever goes on from its press: 10 pixels, from 30 to 20, give
// 5461, at 546.1 a pixel.
TEST_F(PanelScenario, PassingScriptsExitZero) {
  // A value set ahead of the panel line wins over the layout's: the lever shows 16383 and not
  // 4096. Pixel 10,10 lies on the button yet shows the background 102030, because that corner of
  // the button's picture is clear.
  struct Row {
    const char* name;
    const char* text;
  } rows[] = {
      {"the yoke button in panel pixels",
       "panel test.panel\nhover 28 28\nexpect cursor 5\nexpect help 0x98CC\n"
       "click 10 10\nexpect events 65908=0\nexpect token 1000 = 0\n"
       "hover 9 10\nexpect cursor none\nexpect help none\nclick 9 10\nclick 29 10\nexpect no events\n"},
      {"a drag stays with the gauge where it started, over another gauge too",
       "panel test.panel\ndrag 101 30 to 15 15 steps 2\nexpect events 65820=0 65820 65820=8191\n"
       "frames 1\nexpect token 128 = 8191\nexpect value throttlequad:root/0/0 = 8191\n"},
      {"values set before the panel line come after the layout's",
       "set 128 = 16383\nexpect token 128 = 16383\npanel test.panel\nframes 1\n"
       "expect value throttlequad:root/0/0 = 16383\nexpect token 1000 = 1\n"},
      {"the composed picture, texts, hidden flags",
       "panel test.panel\nexpect pixel 399 199 = 0x102030\nframes 1\nexpect pixel 28 19 = 0x808080\n"
       "expect pixel 10 10 = 0x102030\nexpect text fuelqty:root/2 = \"    0\"\nexpect shown yoketoggle:root\n"
       "expect value throttlequad:root/0/0 = 4096\n"},
      {"the default panel", "panel default\nframes 1\nexpect text fuelqty:root/1 = \" 8185\"\n"},
      // The start switch at GRD starts engine 1 every frame; loaded again
      // (as the viewer's hot reload does) the gauge starts from install, its
      // switch off, while the tokens stay.
      {"a reload starts the gauge again from its file, the values kept",
       "panel default\nframes 1\nclick 570 470\nclear\nframes 1\nexpect events 66300=0 65935=0\n"
       "reload enginestart\nexpect token 625 = 2\nframes 1\nexpect events 65929=0 65935=0\n"
       "expect value enginestart:root/0/0 = 1\n"},
      {"a lever held through a reload of its gauge drags on in the new one",
       "panel test.panel\npress 101 30\nmove 101 25\nreload throttlequad\nclear\nmove 101 20\n"
       "expect events 65820\nrelease 101 20\nframes 1\nexpect token 128 = 5461\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Outcome o = play(r.text);
    EXPECT_EQ(o.code, 0) << o.err;
    // Nothing on standard error but the warnings about tokens no gauge reads
    // (these rows set some on purpose).
    std::istringstream err(o.err);
    for (std::string line; std::getline(err, line);)
      EXPECT_NE(line.find("the gauge does not read token"), std::string::npos) << line;
    EXPECT_NE(o.out.find("test.scn: passed"), std::string::npos) << o.out;
  }
}

// For cursor and help the message also says which gauge the pointer is over, or that there is
// none. Elements carry their gauge's name, and positions are those of the panel, not of the gauge:
// (110,10) is 10 panel pixels in from the throttle's left edge.
TEST_F(PanelScenario, FailedExpectationExitsOneNamingLineExpectedAndGot) {
  struct Row {
    const char* name;
    const char* text;
    const char* message;  // the first line of stderr after "DIR/test.scn:"
  } rows[] = {
      {"cursor over no gauge", "panel test.panel\nhover 50 150\nexpect cursor 5\n",
       "3: expected cursor 5 at (50,150) over no gauge, got none"},
      {"help of the gauge under the pointer", "panel test.panel\nhover 110 10\nexpect help 0x98CC\n",
       "3: expected help 0x98CC at (110,10) over throttlequad, got 0xA428"},
      {"a click beside the button", "panel test.panel\nclick 9 10\nexpect events 65908\n",
       "3: expected events 65908, got none"},
      {"value", "panel test.panel\nframes 1\nexpect value throttlequad:root/0/0 = 1\n",
       "3: expected y of throttlequad:root/0/0 = 1, got 4096"},
      {"text", "panel test.panel\nframes 1\nexpect text fuelqty:root/2 = \"1\"\n",
       "3: expected text of fuelqty:root/2 = \"1\", got \"    0\""},
      {"panel pixel", "panel test.panel\nexpect pixel 399 199 = 0x000000\n",
       "2: expected pixel (399,199) = 0x000000, got 0x102030"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Outcome o = play(r.text);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')), scn() + ":" + r.message);
    EXPECT_EQ(o.out, "");
  }
}

TEST_F(PanelScenario, MalformedInputExitsTwoNamingLine) {
  struct Row {
    const char* name;
    const char* text;
    std::string message;  // after "gaugehost: DIR/test.scn:"
  } rows[] = {
      {"path without a gauge", "panel test.panel\nframes 1\nexpect value root/0 = 1\n",
       "3: element path \"root/0\" names no gauge: in a panel scenario write the gauge first (e.g. "
       "hydpress:root/0)"},
      {"a gauge the panel does not place, found before anything runs",
       "panel test.panel\nexpect token 1000 = 7\nexpect shown hydpress:root\n",
       "3: element path \"hydpress:root\": the panel places no gauge \"hydpress\" (it places "
       "yoketoggle, throttlequad, fuelqty)"},
      {"empty gauge name", "panel test.panel\nexpect shown :root\n",
       "2: element path \":root\": expected GAUGE:root/... (e.g. hydpress:root/0)"},
      {"a path naming no element", "panel test.panel\nexpect shown yoketoggle:root/0\n",
       "2: no element yoketoggle:root/0: yoketoggle:root has 0 children"},
      {"module, then panel", "module yoketoggle\npanel test.panel\n",
       "2: a scenario runs one module or one panel, and line 1 names a module already"},
      {"panel, then module", "panel test.panel\n\nmodule yoketoggle\n",
       "3: a scenario runs one module or one panel, and line 1 names a panel already"},
      {"two panels", "panel test.panel\npanel default\n", "2: a scenario names one panel; this is the second"},
      {"pointer before the panel", "click 1 1\npanel test.panel\n",
       "1: \"click 1 1\" needs a gauge: name the module or panel first (module NAME or panel FILE)"},
      {"panel without a file", "panel\n", "1: missing panel file (or default)"},
      {"pixel off the panel", "panel test.panel\nexpect pixel 400 0 clear\n",
       "2: pixel (400,0) is outside the picture, which is 400 x 200"},
      {"no such panel file", "panel nosuch.panel\n", "1: " + (dir() / "nosuch.panel").string() + ": cannot be read (no such file)"},
      {"no such module file, named beside the scenario", "module ../nosuch.so\n",
       "1: " + (dir() / "../nosuch.so").string() + ": cannot open the file (no such file)"},
      {"reload without a gauge", "panel test.panel\nreload\n", "2: missing gauge name"},
      {"reload of a gauge the panel does not place, found before anything runs",
       "panel test.panel\nexpect token 1000 = 7\nreload hydpress\n",
       "3: reload hydpress: the panel places no gauge \"hydpress\" (it places yoketoggle, throttlequad, fuelqty)"},
      {"a module the layout names is missing", "panel missing-module.panel\nframes 1\n",
       "1: " + (dir() / "missing-module.panel").string() +
           ":4: module \"nosuchgauge\" not found in " GAUGESET_MODULE_DIR},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Outcome o = play(r.text);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "gaugehost: " + scn() + ":" + r.message);
    EXPECT_EQ(o.out, "");
  }
}

// A panel scenario's log lists the key events each line fired, as a module
// scenario's does: those of the gauges' frames and of the pointer.
TEST_F(PanelScenario, LogListsTheKeyEventsOfEachLine) {
  fs::path out = dir() / "log";
  fs::remove_all(out);
  Outcome o = play("panel default\nframes 1\nclick 1169 399\ndrag 960 424 to 960 340 steps 2\nhover 1 1\n"
                   "expect events 65929 65935 65908=0 65820=0 65820=8158 65820=16383\n",
                   out.string());
  ASSERT_EQ(o.code, 0) << o.err;
  // The event lines under each scenario line (the log also lists tokens and
  // element states there).
  std::ifstream in(out / "test.log");
  std::map<int, std::vector<std::string>> events;
  int line = 0;
  for (std::string text; std::getline(in, text);) {
    // A scenario line in the log opens with the script path, a colon and the number; the offset
    // skips the path and colon, and atoi stops at the colon after the digits. An event entry opens
    // with 8 characters, two spaces, the word event and a space, which are cut off, and it belongs
    // to the scenario line last seen.
    if (text.rfind(scn() + ":", 0) == 0) line = std::atoi(text.c_str() + scn().size() + 1);
    else if (text.rfind("  event ", 0) == 0) events[line].push_back(text.substr(8));
  }
  const struct {
    const char* name;
    int line;
    std::vector<std::string> events;
  } rows[] = {
      {"the panel line fires nothing", 1, {}},
      {"a frame of the engine start panel", 2, {"65929=0", "65935=0"}},
      {"a click on the yoke button", 3, {"65908=0"}},
      {"a drag of the left lever", 4, {"65820=0", "65820=8158", "65820=16383"}},
      {"a hover fires nothing", 5, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // operator[] adds an empty list for a line without events, which then equals the empty list in
    // its row.
    EXPECT_EQ(events[r.line], r.events);
  }
}

TEST_F(PanelScenario, SnapshotIsTheComposedPanel) {
  fs::path out = dir() / "snapshots";
  fs::remove_all(out);
  Outcome o = play("panel test.panel\nframes 1\nsnapshot whole\n", out.string());
  ASSERT_EQ(o.code, 0) << o.err;
  raster::Image picture;
  std::string error;
  ASSERT_TRUE(raster::read_png((out / "whole.png").string(), picture, error)) << error;
  ASSERT_EQ(picture.width, 400);
  ASSERT_EQ(picture.height, 200);
  // The mask keeps the 24 colour bits and drops the byte above them.
  EXPECT_EQ(picture.at(399, 199) & 0xFFFFFF, 0x102030u);  // the panel's background
  // 28 - 10 = 18 is the button's last column and 19 - 10 = 9 its middle row, so this checks the
  // gauge's place on the panel as well as its colour.
  EXPECT_EQ(picture.at(28, 19) & 0xFFFFFF, 0x808080u);    // the yoke button's field, at 10,10
}

// A panel.cfg's windows: one aircraft (tokens, failures, the sim model and the
// key events of every window), the pointer and pictures on the window shown.
TEST_F(PanelScenario, PanelCfgWindowsShowOneAircraft) {
  std::string error;
  // The two backgrounds differ in size and colour, so a pixel or the width of a snapshot tells
  // which window it came from: 400 wide and 405060, or 640 wide and 101010.
  ASSERT_TRUE(raster::write_bmp24((dir() / "bg.bmp").string(), raster::Image(400, 300, 0xFF405060u), error));
  ASSERT_TRUE(raster::write_bmp24((dir() / "wide.bmp").string(), raster::Image(640, 200, 0xFF101010u), error));
  // hydpress is in window 0 and enginestart in window 1, so events of the second fired while the
  // first is shown prove that a window out of sight runs its frames too.
  std::ofstream(dir() / "test.cfg") << "[Window00]\nfile=bg.bmp\ngauge00=hydpress!hydpress, 0, 0\n\n"
                                       "[Window01]\nfile=wide.bmp\ngauge00=enginestart!enginestart, 0, 0\n";
  fs::path out = dir() / "out";
  // Token 150 at 16384 moves hydpress to 4, which is 4096 to a unit. The hover and click have to
  // come after "window 1", as 17,25 is a position in the window shown, and "window 0" has to come
  // before the last snapshot for the same reason. The 3 frames after the click give three pairs of
  // events, one pair a frame.
  Outcome o = play("set 753 = 1\n"  // power on
                   "panel test.cfg\n"
                   "set 150 = 16384\n"
                   "frames 1\n"
                   "expect events 65929 65935\n"  // fired in window 1 while window 0 is shown
                   "expect value hydpress:root/0 = 4\n"
                   "expect pixel 399 299 = 0x405060\n"
                   "window 1\n"
                   "hover 17 25\n"
                   "expect cursor 2\n"
                   "click 17 25\n"  // switch 1 from OFF to GRD
                   "frames 3\n"
                   "expect events 66300=0 65935 66300=0 65935 66300=0 65935\n"
                   "expect token 625 = 4\n"  // the first window's sim model spun engine 1 up
                   "expect value enginestart:root/0/0 = 0\n"
                   "expect pixel 639 199 = 0x101010\n"
                   "snapshot engine\n"
                   "window 0\n"
                   "snapshot main\n",
                   out.string());
  ASSERT_EQ(o.code, 0) << o.err;
  raster::Image main, engine;
  ASSERT_TRUE(raster::read_png((out / "main.png").string(), main, error)) << error;
  ASSERT_TRUE(raster::read_png((out / "engine.png").string(), engine, error)) << error;
  EXPECT_EQ(main.width, 400);
  EXPECT_EQ(engine.width, 640);

  // The first two rows name a panel and still fail, one for a number the panel.cfg lacks and one
  // because a layout file has a single window. The last two have no panel to ask when the line
  // comes, and share one message.
  const struct {
    const char* name;
    const char* text;
    std::string message;  // after "gaugehost: DIR/test.scn:"
  } bad[] = {
      {"a window the file does not have", "panel test.cfg\nframes 1\nwindow 2\n",
       "3: window 2: the panel.cfg has no [Window02] (it has [Window00], [Window01])"},
      {"a window of a layout file", "panel test.panel\nwindow 1\n",
       "2: window 1: the panel is a layout file, one window; windows are a panel.cfg's"},
      {"a window before the panel", "window 1\npanel test.cfg\n",
       "1: window N needs a panel.cfg, named first (panel FILE.cfg)"},
      {"a window of a module", "module yoketoggle\nwindow 0\n",
       "2: window N needs a panel.cfg, named first (panel FILE.cfg)"},
  };
  for (const auto& r : bad) {
    SCOPED_TRACE(r.name);
    Outcome b = play(r.text);
    EXPECT_EQ(b.code, 2);
    EXPECT_EQ(b.err.substr(0, b.err.find('\n')), "gaugehost: " + scn() + ":" + r.message);
  }
}

// The command line gives the runner's exit codes and messages.
TEST(Scenario, GaugehostPlayExitCodes) {
  fs::path dir = fs::path(GAUGESET_BINARY_DIR) / "scenario_test_out" / "play";
  fs::remove_all(dir);
  fs::create_directories(dir);
  struct Row {
    const char* name;
    const char* text;  // null: no file
    int code;
    const char* message;
  } rows[] = {
      {"pass", "module yoketoggle\nclick 1 1\nexpect events 65908\n", 0, ""},
      {"fail", "module yoketoggle\nclick 1 1\nexpect no events\n", 1,
       "fail.scn:3: expected no events, got 65908=0"},
      {"bad", "module yoketoggle\nclick\n", 2, "gaugehost: bad.scn:2: missing x"},
      {"missing", nullptr, 2, "gaugehost: missing.scn: cannot read the scenario (no such file)"},
      {"panel", "panel default\nframes 1\nclick 1169 399\nexpect events 65929 65935 65908=0\n", 0, ""},
      {"panelfail", "panel default\nhover 1169 399\nexpect help none\n", 1,
       "panelfail.scn:3: expected help none at (1169,399) over yoketoggle, got 0x98CC"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::path scn = dir / (std::string(r.name) + ".scn");
    // Without a text the file is not made, and since the folder was emptied above, the row named
    // missing finds none. The temporary stream closes before the command runs, so the program
    // reads the whole script.
    if (r.text) std::ofstream(scn) << r.text;
    fs::path err = dir / (std::string(r.name) + ".err");
    // The cd lets the script be given by its bare name, which is why the messages begin with
    // fail.scn and not with a path; the error file is given in full.
    std::string command = "cd '" + dir.string() + "' && '" GAUGEHOST "' play " + r.name +
                          ".scn -o out >/dev/null 2>'" + err.string() + "'";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), r.code);
    std::ifstream in(err);
    std::string first;
    std::getline(in, first);
    // A passing row expects an empty string, which is what getline leaves when nothing was
    // written.
    EXPECT_EQ(first, r.message);
  }
}

// play --gauges DIR looks a layout file's bare module names up in DIR, as
// gaugehost panel --gauges DIR does (a session the viewer recorded on such a
// panel replays so), in a scenario and in a fuzz run. A --gauges that is no
// folder is bad input, not ignored.
TEST(Scenario, GaugesFolderHoldsALayoutFilesModules) {
  fs::path dir = fs::path(GAUGESET_BINARY_DIR) / "scenario_test_out" / "gauges_folder";
  fs::remove_all(dir);
  fs::create_directories(dir / "gauges");
  // The copy has a name the usual module folder does not hold, so a run that succeeds must have
  // found it through --gauges; "play my.scn" without the option exits with 2.
  fs::copy_file(fs::path(GAUGESET_MODULE_DIR) / "hydpress.so", dir / "gauges" / "myhyd.so");
  std::ofstream(dir / "my.panel") << "panel \"mine\"\nsize 300x300\ngauge myhyd at 10,10\n";
  // At 4096 to a unit 8192 gives 2, so a pass shows that the copied module was loaded and ran.
  std::ofstream(dir / "my.scn") << "panel my.panel\nset 150 = 8192\nframes 1\nexpect value myhyd:root/0 = 2\n";
  // Passes without --gauges, so the 2 it gets with a missing folder, or with a file in the
  // folder's place, comes from the option alone.
  std::ofstream(dir / "hyd.scn") << "module hydpress\nframes 1\n";
  struct Row {
    const char* args;
    int code;
  } rows[] = {
      {"play my.scn --gauges gauges", 0},
      {"play --fuzz 1 --steps 20 my.panel --gauges gauges", 0},
      {"play my.scn", 2},
      {"play hyd.scn", 0},
      {"play hyd.scn --gauges nosuch", 2},
      {"play hyd.scn --gauges my.panel", 2},
      {"panel my.panel --headless -o out --gauges nosuch", 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args);
    // Both outputs are dropped, since the table compares exit codes alone. The cd makes the
    // relative paths in args lead into the test's folder.
    int status = std::system(("cd '" + dir.string() + "' && '" GAUGEHOST "' " + r.args + " >/dev/null 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), r.code);
  }
}

}  // namespace
