// gaugehost on bad input: names the system cannot look up, files that are not
// regular files, flag words beyond 32 bits, output folders that are files,
// broken panel pictures, a byte order mark, and sounds that cannot play. Each
// bad input ends with exit 2 and one line on standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "tests/platform/wave_files.h"
#include "tests/support/command_run.h"

namespace {

namespace fs = std::filesystem;

using Result = CommandRun;

// Makes the string one word for the shell, blanks included. It must hold no single quote itself,
// since that would end the quoting early.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The commands run inside a folder of the test's own, so the rows can use short relative names,
// and messages that quote a path stay the same wherever the build folder lies.
class Input : public testing::Test {
 protected:
  // The folder is emptied before the test and not after it. Leftovers of an earlier run would make
  // mkfifo and create_symlink fail and could satisfy or spoil the checks on which files exist,
  // while the files of the last run stay there to be looked at.
  void SetUp() override {
    dir_ = fs::path(GAUGESET_BINARY_DIR) / "robustness_test" /
           testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  // Runs gaugehost in the test's folder. A hang would be a fault of its own:
  // `timeout` ends one long before the test's own limit.
  Result gaugehost(const std::string& arguments, const std::string& environment = "") {
    // `environment` is pasted into the shell line as it stands. NAME=value becomes an assignment
    // for this one command, while text ending in a semicolon, such as a ulimit, runs first in the
    // same shell and its limit is inherited. When `timeout` has to step in it exits with 124,
    // which neither the checks for 0 nor those for 2 accept.
    return run_command(dir_, "cd " + quoted(dir_.string()) + " && " + environment + " timeout 60 " GAUGEHOST_EXE " " +
                                 arguments);
  }

  // `name` may contain folders, which are made as needed, and an existing file is replaced. The
  // stream is a temporary, so the file is flushed and closed by the end of that statement, before
  // a command reads it. Binary mode keeps the bytes as given.
  fs::path write(const std::string& name, const std::string& text) {
    fs::path path = dir_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Exit 2 with one line, "gaugehost: " and then something holding `part`.
  static void expect_bad_input(const Result& r, const std::string& part) {
    EXPECT_EQ(r.code, 2);
    // The assertion guards the reads of err[0] below. It leaves this helper only: the calling test
    // goes on with its next row.
    ASSERT_EQ(r.err.size(), 1u) << "one line, not: " << testing::PrintToString(r.err);
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix; `part` may stand anywhere in the line.
    EXPECT_EQ(r.err[0].rfind("gaugehost: ", 0), 0u) << r.err[0];
    EXPECT_NE(r.err[0].find(part), std::string::npos) << r.err[0];
  }

  fs::path dir_;
};

// A panel placing one gauge by the name given, and a scenario naming it.
std::string panel_naming(const std::string& module) {
  return "panel P\nsize 300x300\ngauge " + module + " at 0,0\n";
}

TEST_F(Input, NamesTheSystemCannotLookUpAreBadInput) {
  // Each link names the other, so following either one goes round until the system gives up. A
  // link may be made before its target exists, which is why the first call works.
  fs::create_symlink("loop-b", dir_ / "loop-a");
  fs::create_symlink("loop-a", dir_ / "loop-b");
  const std::string too_long(300, 'n');  // past the 255 bytes a file name may have
  const struct {
    const char* name;
    std::string module;
  } names[] = {
      {"a loop of symbolic links", "loop-a"},
      {"a name past the limit", too_long},
      {"a folder name past the limit", too_long + "/hydpress"},
  };
  // Both files are rewritten for each name, so the four commands below meet the same bad name by
  // different ways: on the command line, in a scenario and in a panel file.
  for (const auto& n : names) {
    write("name.scn", "module " + n.module + "\nframes 1\n");
    write("name.panel", panel_naming(n.module));
    const struct {
      const char* command;
      std::string arguments;
    } commands[] = {
        {"info", "info " + n.module},
        {"render", "render " + n.module + " -o out.png"},
        {"play", "play name.scn"},
        {"panel", "panel name.panel --headless -o out"},
    };
    for (const auto& c : commands) {
      SCOPED_TRACE(std::string(n.name) + ", " + c.command);
      // Only the first 20 characters of the name are looked for, which does not tie the test to
      // how much of a 300-character name is printed. "loop-a" is shorter than that and is looked
      // for whole.
      expect_bad_input(gaugehost(c.arguments), n.module.substr(0, 20));
    }
  }
}

// A bare name is the module of the modules folder beside gaugehost, though a
// folder or file of that name lies where the command runs (as a golden
// scenario's folder of reference pictures lies beside it).
TEST_F(Input, BareNamesAreNotHiddenByFilesOfThatName) {
  // The folder and the file made here are decoys in the working folder: opening either one as a
  // module would fail, so exit 0 shows that the name was looked up elsewhere.
  fs::create_directories(dir_ / "hydpress");
  write("yoketoggle", "not a module\n");
  write("one.scn", "module hydpress\nframes 1\n");
  write("panel.scn", "panel default\nframes 1\n");
  const char* commands[] = {"info hydpress", "info yoketoggle", "render hydpress -o out.png", "play one.scn",
                            "play panel.scn", "play --fuzz 1 --steps 3 hydpress -o fuzz"};
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    // The server address names a socket that does not exist, which keeps the runs off the
    // machine's audio. A warning about sound would be allowed here, as only the exit code is
    // checked.
    const Result r = gaugehost(command, "PULSE_SERVER=unix:/nowhere");
    EXPECT_EQ(r.code, 0) << testing::PrintToString(r.err);
  }
}

// A command line that does not parse is one line too, naming what is wrong
// and the help that says more.
TEST_F(Input, CommandLinesThatDoNotParseAreOneLine) {
  // The empty arguments stand for gaugehost run with nothing after it. Each message is matched as
  // a part of the line, so the --frob row does not fix the words before the option.
  const struct {
    const char* arguments;
    const char* message;
  } rows[] = {
      {"render hydpress", "--output is required (gaugehost render --help says more)"},
      {"bogus hydpress", "unknown command \"bogus\" (the commands: info, lint, panel, play, render)"},
      {"", "a command is needed (the commands: info, lint, panel, play, render; gaugehost --help says more)"},
      {"play --frob x.scn", "--frob (gaugehost play --help says more)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.arguments);
    expect_bad_input(gaugehost(r.arguments), r.message);
  }
}

// An option given an empty value (a shell variable that is not set) is bad
// input naming the option: taken for one not given, a run would pass without
// writing the report asked for, or play a module named after --fuzz as a
// scenario; nothing is written.
TEST_F(Input, AnOptionGivenAnEmptyValueIsRefused) {
  // The scenario is a good one, so the empty option is the one thing left to refuse in the rows
  // that play it.
  write("t.scn", "module hydpress\nframes 1\n");
  const struct {
    const char* arguments;
    const char* option;
  } rows[] = {
      {"play t.scn --report ''", "--report"},
      {"play t.scn --junit ''", "--junit"},
      {"play t.scn -o ''", "--output"},
      {"play --fuzz '' --steps 3 hydpress", "--fuzz"},
      {"render hydpress -o ''", "--output"},
      {"render hydpress -o r.png --background ''", "--background"},
      {"render hydpress -o r.png --set ''", "--set"},
      {"panel --headless -o ''", "--output"},
  };
  // The shell turns '' into an argument of length zero, so the program does receive a value. The
  // short -o is reported by its long name, --output.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.arguments);
    expect_bad_input(gaugehost(r.arguments), std::string(r.option) + " is given an empty value");
    // r.png is the output that the --background and --set rows ask for; it must be missing
    // although -o itself was given properly there.
    EXPECT_FALSE(fs::exists(dir_ / "r.png"));
    EXPECT_FALSE(fs::exists(dir_ / "t.log"));
  }
}

// Numbers on the command line are decimal without a leading zero, or 0x hex:
// 010 is refused, never read as octal 8.
TEST_F(Input, CommandLineNumbersHaveNoLeadingZero) {
  // The accepted rows mark the limits of the rule: a lone 0 is a good seed though 0 steps are out
  // of range, hex is taken for the seed and the steps but not for the timeout, and the timeout may
  // be a fraction, 0.5.
  const struct {
    const char* arguments;
    const char* message;  // empty: accepted
  } rows[] = {
      {"play --fuzz 010 --steps 5 hydpress -o out", "--fuzz 010: expected a seed, a whole number"},
      {"play --fuzz 1 --steps 010 hydpress -o out", "--steps \"010\" has a leading zero"},
      {"play --fuzz 1 --steps 0 hydpress -o out", "--steps 0 is out of range (1 to 100000)"},
      {"play --fuzz -1 --steps 5 hydpress -o out", "--fuzz -1: expected a seed"},
      {"--timeout 05 info hydpress", "--timeout \"05\" has a leading zero (seconds are written in decimal without one"},
      {"--timeout 0x5 info hydpress", "--timeout takes a number of seconds above 0, not \"0x5\""},
      {"play --fuzz 0x10 --steps 0x5 hydpress -o out", ""},
      {"play --fuzz 0 --steps 3 hydpress -o out", ""},
      {"--timeout 0.5 info hydpress", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.arguments);
    const Result run = gaugehost(r.arguments, "PULSE_SERVER=unix:/nowhere");
    // The first character decides: an empty message starts with its terminating zero, which counts
    // as false, and the row then expects exit 0.
    if (*r.message) expect_bad_input(run, r.message);
    else EXPECT_EQ(run.code, 0) << testing::PrintToString(run.err);
  }
}

TEST_F(Input, FilesThatAreNotRegularOrTooLargeAreRefused) {
  // Opening a FIFO for reading normally waits until something opens it for writing, and nothing
  // here does. A run that opened it that way would hang until `timeout` ended it.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_directories(dir_ / "folder");
  // The first line is 16 bytes long, so the scenario is 1048576 + 16 bytes: over the limit, though
  // it begins like a good one. big.txt passes the limit by a single byte.
  write("big.scn", "module hydpress\n" + std::string(1 << 20, '#'));
  write("big.txt", std::string((1 << 20) + 1, '#'));
  write("good.panel", "panel P\nsize 100x100\n");
  const struct {
    const char* name;
    std::string arguments;
    std::string message;
  } rows[] = {
      {"scenario: a folder", "play folder", "folder: is a folder, not a scenario"},
      {"scenario: a FIFO", "play fifo", "fifo: is not a regular file (a FIFO, device or socket), not a scenario"},
      {"scenario: /dev/zero", "play /dev/zero", "/dev/zero: is not a regular file"},
      {"scenario: over 1 MiB", "play big.scn", "big.scn: larger than 1048576 bytes"},
      {"panel: a folder", "panel folder --headless -o out", "folder: is a folder, not a panel file"},
      {"panel: a FIFO", "panel fifo --headless -o out", "fifo: is not a regular file"},
      {"panel: /dev/zero", "panel /dev/zero --headless -o out", "/dev/zero: is not a regular file"},
      {"help texts: a folder", "panel good.panel --headless -o out --help-texts folder",
       "folder: is a folder, not a help text file"},
      {"help texts: a FIFO", "panel good.panel --headless -o out --help-texts fifo", "fifo: is not a regular file"},
      {"help texts: /dev/zero", "panel good.panel --headless -o out --help-texts /dev/zero",
       "/dev/zero: is not a regular file"},
      {"help texts: over 1 MiB", "panel good.panel --headless -o out --help-texts big.txt",
       "big.txt: larger than 1048576 bytes"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    expect_bad_input(gaugehost(r.arguments), r.message);
  }
  // A simulator panel.cfg, and the window bitmap it names.
  fs::create_directories(dir_ / "folder.cfg");
  // The links give the FIFO and the device names ending in .cfg and .bmp. The type that counts is
  // that of the link's target, so the same refusals are expected as for the direct names.
  fs::create_symlink("fifo", dir_ / "fifo.cfg");
  fs::create_symlink("/dev/zero", dir_ / "zero.cfg");
  fs::create_symlink("/dev/zero", dir_ / "zero.bmp");
  // An empty `cfg` marks a row whose file was made above. The window bitmap rows share named.cfg,
  // which is rewritten for each of them; their messages begin at the file= entry that names the
  // bitmap.
  const struct {
    const char* name;
    std::string cfg;  // written as named.cfg when not empty
    std::string arguments;
    std::string message;
  } cfg_rows[] = {
      {"panel.cfg: a folder", "", "panel folder.cfg --headless -o out", "folder.cfg: is a folder, not a panel.cfg"},
      {"panel.cfg: a FIFO", "", "panel fifo.cfg --headless -o out", "fifo.cfg: is not a regular file"},
      {"panel.cfg: /dev/zero", "", "panel zero.cfg --headless -o out", "zero.cfg: is not a regular file"},
      {"panel.cfg in a scenario: a FIFO", "", "play cfg.scn", "fifo.cfg: is not a regular file"},
      {"window bitmap: a folder", "[Window00]\nfile=folder\ngauge00=hydpress!hydpress, 0, 0\n",
       "panel named.cfg --headless -o out", "file=folder: is a folder, not a bitmap"},
      {"window bitmap: a FIFO", "[Window00]\nfile=fifo\ngauge00=hydpress!hydpress, 0, 0\n",
       "panel named.cfg --headless -o out", "file=fifo: is not a regular file (a FIFO, device or socket), not a bitmap"},
      {"window bitmap: /dev/zero", "[Window00]\nfile=zero.bmp\ngauge00=hydpress!hydpress, 0, 0\n",
       "panel named.cfg --headless -o out", "file=zero.bmp: is not a regular file"},
  };
  write("cfg.scn", "panel fifo.cfg\nframes 1\n");
  for (const auto& r : cfg_rows) {
    SCOPED_TRACE(r.name);
    if (!r.cfg.empty()) write("named.cfg", r.cfg);
    expect_bad_input(gaugehost(r.arguments), r.message);
  }
  for (const char* picture : {"folder", "fifo", "/dev/zero"}) {
    SCOPED_TRACE(std::string("background picture: ") + picture);
    // /dev/zero is already absolute and is used as it stands; the other two are made absolute from
    // the test's folder.
    std::string path = picture[0] == '/' ? picture : (dir_ / picture).string();
    write("picture.panel", "panel P\nsize 100x100\nbackground-image " + path + "\n");
    // The second letter tells the names apart: "folder" begins with "fo" and "fifo" with "fi", so
    // the folder message is expected for the first one only.
    expect_bad_input(gaugehost("panel picture.panel --headless -o out"),
                     std::string(picture[0] == 'f' && picture[1] == 'o' ? "is a folder" : "is not a regular file"));
  }
}

TEST_F(Input, BackgroundPicturesSayWhatIsWrong) {
  // A picture drawn by the program itself supplies real PNG bytes, so the shortened copies below
  // are wrong in nothing but their length.
  Result drawn = gaugehost("render hydpress -o good.png");
  ASSERT_EQ(drawn.code, 0);
  std::ifstream in(dir_ / "good.png", std::ios::binary);
  const std::string png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The cuts below rely on this size. A PNG signature takes 8 bytes and the header chunk 25 more,
  // so 5 bytes end within the first and 30 within the second. The closing chunk takes 12 bytes, so
  // dropping 40 reaches into what comes before it.
  ASSERT_GT(png.size(), 200u);
  fs::create_directories(dir_ / "folder.png");
  const struct {
    const char* name;
    const char* file;
    std::string bytes;  // written unless the file is there already
    std::string message;
  } rows[] = {
      {"text", "text.png", "not a picture\n", "text.png: not a PNG picture (it does not begin with the PNG signature)"},
      {"empty", "empty.png", "", "empty.png: an empty file, not a PNG picture"},
      {"within the signature", "sig.png", png.substr(0, 5), "sig.png: cut short"},
      {"within the header", "head.png", png.substr(0, 30), "head.png: cut short"},
      {"within the pixels", "pixels.png", png.substr(0, png.size() - 40), "pixels.png: cut short"},
      {"a folder", "folder.png", "", "folder.png: is a folder, not a PNG picture"},
      {"missing", "missing.png", "", "missing.png: cannot be read"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // folder.png exists already and is left alone, and missing.png has to stay absent. The empty
    // row is still written, as a file of 0 bytes, which is a different case from a missing one.
    if (!fs::exists(dir_ / r.file) && std::string(r.file) != "missing.png") write(r.file, r.bytes);
    write("picture.panel", "panel P\nsize 100x100\nbackground-image " + std::string(r.file) + "\n");
    // The background-image line is the third of the panel file, hence the :3: in front of each
    // message.
    expect_bad_input(gaugehost("panel picture.panel --headless -o out"), "picture.panel:3: " + r.message);
  }
}

// The accepted whole numbers run from -2147483648 to 4294967295, and negative ones wrap by 2^32:
// -1 becomes 4294967295 and -2147483648 becomes 2147483648, which is 0x80000000. The refused rows
// include the first value past each end.
TEST_F(Input, FlagWordsAreUnsigned32BitWordsEverywhere) {
  const struct {
    const char* name;
    const char* scenario;
  } passing[] = {
      {"all ones set and expected", "module rmivor\nset 55 = 0xFFFFFFFF\nexpect token 55 = 0xFFFFFFFF\nframes 1\n"},
      {"all ones in decimal", "module rmivor\nset 46 = 4294967295\nexpect token 46 = 0xFFFFFFFF within 0\n"},
      {"-1 is all ones", "module rmivor\nset 55 = -1\nexpect token 55 = 4294967295\nexpect token 55 = -1\n"},
      {"the top bit alone", "module rmivor\nset 55=0x80000000\nexpect token 55 = 2147483648\n"},
      {"-2^31 is the top bit", "module rmivor\nset 55 = -2147483648\nexpect token 55 = 0x80000000\n"},
      {"nan is 0", "module rmivor\nset 55 = 0x88\nset 55 = nan\nexpect token 55 = 0\n"},
  };
  for (const auto& p : passing) {
    SCOPED_TRACE(p.name);
    write("flags.scn", p.scenario);
    Result r = gaugehost("play flags.scn");
    EXPECT_EQ(r.code, 0) << testing::PrintToString(r.err);
    EXPECT_TRUE(r.err.empty()) << testing::PrintToString(r.err);
  }
  const std::string not_a_word = "for flag word ";
  // These two files are written once because their rows carry no scenario. One has blanks around
  // the equals sign and the other has none; the set line is the third in both.
  write("wide.panel", "panel P\nsize 300x300\nset 55=4294967296\n");
  write("half.panel", "panel P\nsize 300x300\nset 46 = 0.5\n");
  // 8589934591 is 2^33 - 1, whose low 32 bits are all ones: cut down to a word it would pass for
  // 0xFFFFFFFF. In the same way 4294967296 would turn into 0, so both must be refused by their
  // full value.
  const struct {
    const char* name;
    std::string scenario;  // empty: no scenario, the arguments alone
    std::string arguments;
    std::string message;
  } refused[] = {
      {"scenario set beyond 32 bits", "module rmivor\nset 55 = 8589934591\n", "",
       "flags.scn:2: value \"8589934591\" for flag word 55 is not a 32-bit word"},
      {"scenario set of a fraction", "module rmivor\nset 46=1.5\n", "", "flags.scn:2: value \"1.5\" " + not_a_word + "46"},
      {"scenario set below -2^31", "module rmivor\nset 55 = -2147483649\n", "", not_a_word + "55"},
      {"scenario expectation beyond 32 bits", "module rmivor\nexpect token 55 = 4294967296\n", "",
       "flags.scn:2: expected value \"4294967296\" " + not_a_word + "55"},
      {"--set beyond 32 bits", "", "render rmivor --set 55=8589934591 -o out.png",
       "--set 55=8589934591: value \"8589934591\" " + not_a_word + "55"},
      {"--set of a fraction", "", "render rmivor --set 46=0.25 -o out.png", not_a_word + "46"},
      {"panel file beyond 32 bits", "", "panel wide.panel --headless -o out", "wide.panel:3: value \"4294967296\" " + not_a_word + "55"},
      {"panel file fraction", "", "panel half.panel --headless -o out", "half.panel:3: value \"0.5\" " + not_a_word + "46"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    if (!r.scenario.empty()) write("flags.scn", r.scenario);
    // A row with a scenario leaves `arguments` empty and plays the file just written; the others
    // run their own arguments.
    expect_bad_input(gaugehost(r.scenario.empty() ? r.arguments : "play flags.scn"), r.message);
  }
}

// A width alone whose height, following the root's aspect, passes the 8192 a
// side may be (the throttle quadrant is 126 x 180): refused, as a height
// given beyond it is, before a picture of that size is drawn.
TEST_F(Input, AWidthWhoseHeightPassesTheBoundIsRefused) {
  // 5735 is the smallest width that fails: 5735 * 180 / 126 is 8192.86, which rounds to 8193,
  // while 5734 gives 8191.43 and so 8191.
  const std::string why = ": the height that follows the root's aspect (126 x 180) is 8193, beyond the 8192 a side may be";
  expect_bad_input(gaugehost("render throttlequad --size 5735 -o out.png"), "gaugehost: --size 5735" + why);
  write("tall.scn", "module throttlequad size 5735\nframes 1\n");
  expect_bad_input(gaugehost("play tall.scn"), "gaugehost: tall.scn:1: size 5735" + why);
  // The render run asked for out.png; its absence shows that the refusal came before anything was
  // written.
  EXPECT_FALSE(fs::exists(dir_ / "out.png"));
}

TEST_F(Input, OutputFoldersThatAreFilesAreRefused) {
  write("file", "taken\n");
  // The scenario takes a snapshot, so a run that got past the check would have a picture to put in
  // the folder.
  write("ok.scn", "module yoketoggle\nframes 1\nsnapshot s\n");
  const struct {
    const char* name;
    std::string arguments;
    std::string message;
  } rows[] = {
      {"play -o", "play ok.scn -o file", "-o file: is a file, not a folder"},
      {"play --capture", "play ok.scn --capture file", "--capture file: is a file, not a folder"},
      {"render --capture", "render enginestart --capture file -o out.png", "--capture file: is a file, not a folder"},
      {"panel --capture", "panel --headless -o out --capture file", "--capture file: is a file, not a folder"},
      {"play -o below a file", "play ok.scn -o file/below", "-o file/below: cannot make the folder"},
      {"panel -o", "panel --headless -o file", "-o file: is a file, not a folder"},
      {"panel -o below a file", "panel --headless -o file/below", "-o file/below: cannot make the folder"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    expect_bad_input(gaugehost(r.arguments), r.message);
  }
  // The file is read back after all the runs, so a change made by any of them would show here.
  std::ifstream in(dir_ / "file");
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "taken") << "the file is left as it was";
}

// A panel at the size limit on a machine without the memory for its
// pictures says so in one line instead of aborting. (Address space cannot be
// limited under AddressSanitizer, which reserves terabytes of it.)
TEST_F(Input, PanelTooLargeForTheMemoryIsBadInput) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address space limit does not apply under AddressSanitizer";
#endif
  // At 4 bytes a pixel, 16384 x 16384 takes 1073741824 bytes. The limit set below is 1000000 units
  // of 1024 bytes, or 1024000000, so not even one picture of that size fits.
  write("huge.panel", "panel \"huge\"\nsize 16384x16384\ngauge yoketoggle at 10,10\n");
  // The same panel is run with and without --in-process, and both ways must end with the one-line
  // message and exit 2.
  for (const char* command : {"panel --headless -o out huge.panel", "--in-process panel --headless -o out huge.panel"}) {
    SCOPED_TRACE(command);
    // The semicolon makes the ulimit a command of its own in the shell that starts gaugehost, so
    // the limit applies to that run and not to the test program.
    expect_bad_input(gaugehost(command, "ulimit -v 1000000;"), "out of memory");
  }
}

TEST_F(Input, LeadingByteOrderMarkIsSkipped) {
  // The three bytes are the byte order mark in UTF-8.
  const std::string bom = "\xEF\xBB\xBF";
  write("help.txt", bom + "0xA41B Hydraulic pressure\n");
  write("bom.panel", bom + "panel P\nsize 300x300\ngauge yoketoggle at 0,0\n");
  write("bad.panel", bom + "frob 1\n");
  // Here the mark opens the second line, not the file. It must not be skipped: the last row
  // expects it to be reported as part of the unknown keyword.
  write("middle.panel", "panel P\n" + bom + "size 300x300\n");
  const struct {
    const char* name;
    const char* file;
    std::string text;  // written to `file` when not empty
    std::string arguments;
    int code;
    std::string message;  // the one stderr line; empty: none
  } rows[] = {
      {"scenario", "bom.scn", bom + "module yoketoggle\nclick 1 1\nexpect events 65908\n", "play bom.scn", 0, ""},
      {"panel file", "", "", "panel bom.panel --headless -o out", 0, ""},
      {"help texts", "", "", "panel bom.panel --headless -o out --help-texts help.txt", 0, ""},
      {"scenario, then an unknown command", "bad.scn", bom + "frob 1\n", "play bad.scn", 2,
       "gaugehost: bad.scn:1: unknown command \"frob\""},
      {"panel file, then an unknown keyword", "", "", "panel bad.panel --headless -o out", 2,
       "gaugehost: bad.panel:1: unknown keyword 'frob' (expected panel, size, background, background-image, "
       "gauge, label, plate or set)"},
      {"panel.cfg", "bom.cfg",
       bom + "[Window00]\nfile=" GAUGESET_SOURCE_DIR "/panels/scenarios/aircraft/main.bmp\n"
             "gauge00=yoketoggle!yoketogglee, 10, 30\n",
       "panel bom.cfg --headless -o out", 0, ""},
      {"a mark within the file is no blank", "", "", "panel middle.panel --headless -o out", 2,
       "gaugehost: middle.panel:2: unknown keyword '" + bom + "size'"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Rows with empty text use the files written above; an empty `file` is therefore never passed
    // to write().
    if (!r.text.empty()) write(r.file, r.text);
    Result run = gaugehost(r.arguments);
    EXPECT_EQ(run.code, r.code);
    if (r.message.empty()) {
      EXPECT_TRUE(run.err.empty()) << testing::PrintToString(run.err);
    } else {
      ASSERT_EQ(run.err.size(), 1u) << testing::PrintToString(run.err);
      // The message must begin the line, which is stricter than being found somewhere in it; text
      // after it is allowed.
      EXPECT_EQ(run.err[0].substr(0, r.message.size()), r.message);
    }
  }
}

// The engine start panel's switch 1 returns from GRD once the engine runs: the
// player tries to play its sound.
constexpr const char* kSwitchReturn =
    "module enginestart\nclick 40 60\nset 753 = 28\nset 625 = 50\nframes 3\n";

TEST_F(Input, SoundThatCannotPlaySaysWhyOnce) {
  write("return.scn", kSwitchReturn);
  fs::create_directories(dir_ / "empty-sim");
  write("junk-sim/Sound/kelvo_solenoid.wav", "not a sound\n");
  // The complete file is a 44-byte header and 4000 bytes of samples. Keeping 300 bytes leaves 300
  // - 44 = 256 after the header, the number the warning has to name.
  const std::vector<uint8_t> good = wave_files::plain_wave(wave_files::samples(4000));
  wave_files::write(dir_ / "cut-sim/Sound/kelvo_solenoid.wav", {good.begin(), good.begin() + 300});
  // The data chunk states a size of 0x7FFFFFFF, 2147483647 bytes, but only 4000 follow. The
  // warning must give both numbers, so the claim has to be compared with what the file holds.
  wave_files::write(dir_ / "claiming-sim/Sound/kelvo_solenoid.wav",
                    wave_files::riff("WAVE", {{"fmt ", wave_files::fmt({})},
                                              {"data", wave_files::samples(4000), 0x7FFFFFFF}}));
  // 0 and 2 bytes both lie below the 4 that a sound buffer takes, yet they have different
  // warnings: no data at all is reported as an empty chunk.
  for (size_t bytes : {0, 2})
    wave_files::write(dir_ / ("data-" + std::to_string(bytes) + "-sim/Sound/kelvo_solenoid.wav"),
                      wave_files::plain_wave(wave_files::samples(bytes)));
  fs::create_directories(dir_ / "kept" / "sound-0001.wav");  // where the first captured sound goes
  // 235 bytes: with \Sound\kelvo_solenoid.wav, one past the longest Windows file name.
  const std::string long_sim = "long-sim/" + std::string(226, 'f');
  wave_files::write(dir_ / long_sim / "Sound/kelvo_solenoid.wav", good);
  // One character shorter: "long-sim/" and 225 letters are 234 bytes, and the 25 of
  // \Sound\kelvo_solenoid.wav bring it to 259, the longest name allowed. The pair of folders pins
  // the limit from both sides.
  const std::string longest_sim = "long-sim/" + std::string(225, 'f');
  wave_files::write(dir_ / longest_sim / "Sound/kelvo_solenoid.wav", good);
  // Windows finds a file without regard to case: a folder copied from there may name them so.
  wave_files::write(dir_ / "case-sim/SOUND/Kelvo_Solenoid.WAV", good);
  // The socket path lies in the test's folder, where nothing creates it, so no server can answer
  // whatever the machine has running.
  const std::string no_server = "PULSE_SERVER=unix:" + (dir_ / "no-server").string();
  const struct {
    const char* name;
    std::string arguments;
    std::string environment;
    std::string warning;  // the one line on stderr; empty: none
  } rows[] = {
      {"no audio server for --sound device", "play return.scn --sound device", no_server,
       "gaugehost: warning: no sound: no audio server answers"},
      {"no audio server, automatic output", "play return.scn", no_server,
       "gaugehost: warning: no sound: no audio server answers"},
      {"no sound file in the simulator folder", "play return.scn --sim-folder empty-sim --capture cap", "",
       "gaugehost: warning: no sound: no sound file empty-sim/Sound/kelvo_solenoid.wav (No such file or directory)"},
      {"a sound file that is no RIFF WAVE file", "play return.scn --sim-folder junk-sim --capture cap", "",
       "gaugehost: warning: no sound: the sound file junk-sim/Sound/kelvo_solenoid.wav holds no RIFF chunk of "
       "form WAVE (not a RIFF WAVE file)"},
      {"a sound file cut short", "play return.scn --sim-folder cut-sim --capture cap", "",
       "gaugehost: warning: no sound: the sound file cut-sim/Sound/kelvo_solenoid.wav is cut short: its "
       "\"data\" chunk claims 4000 bytes, the file holds 256 after its header"},
      {"a data chunk claiming 2 GiB", "play return.scn --sim-folder claiming-sim --capture cap", "",
       "gaugehost: warning: no sound: the sound file claiming-sim/Sound/kelvo_solenoid.wav is cut short: its "
       "\"data\" chunk claims 2147483647 bytes, the file holds 4000 after its header"},
      {"a data chunk of no bytes", "play return.scn --sim-folder data-0-sim --capture cap", "",
       "gaugehost: warning: no sound: the sound file data-0-sim/Sound/kelvo_solenoid.wav has an empty \"data\" chunk"},
      {"a data chunk of 2 bytes", "play return.scn --sim-folder data-2-sim --capture cap", "",
       "gaugehost: warning: no sound: the sound holds 2 bytes, fewer than the 4 a sound buffer takes"},
      {"a captured sound that cannot be written", "play return.scn --capture kept", "",
       "gaugehost: warning: no sound: the captured sound kept/sound-0001.wav cannot be written (Is a directory)"},
      {"a simulator folder too long for the sound's file name",
       "play return.scn --sim-folder " + long_sim + " --capture cap", "",
       "gaugehost: warning: no sound: the simulator folder " + long_sim +
           " is too long: with \\Sound\\kelvo_solenoid.wav the sound's file name takes 260 bytes, more than "
           "the 259 a Windows file name may have"},
      {"the longest simulator folder the sound's file name allows",
       "play return.scn --sim-folder " + longest_sim + " --capture longest", "", ""},
      {"the sound folder and file named in another case", "play return.scn --sim-folder case-sim --capture case",
       "", ""},
      {"sound turned off", "play return.scn --sound none", "", ""},
      {"the sound captured", "play return.scn --capture cap", "", ""},
  };
  // A sound that cannot play is a warning and not bad input, so every row expects exit 0. The
  // whole list of error lines is compared, so a warning repeated in a later frame would fail.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Result run = gaugehost(r.arguments, r.environment);
    EXPECT_EQ(run.code, 0) << testing::PrintToString(run.err);
    if (r.warning.empty())
      EXPECT_TRUE(run.err.empty()) << testing::PrintToString(run.err);
    else
      EXPECT_EQ(run.err, std::vector<std::string>{r.warning});
  }
  // An empty standard error would also fit a run that played nothing. The captured files show that
  // the sound really was played in the rows that expect no warning and name a capture folder.
  EXPECT_TRUE(fs::is_regular_file(dir_ / "cap" / "sound-0001.wav")) << "the scenario plays the sound";
  EXPECT_TRUE(fs::is_regular_file(dir_ / "longest" / "sound-0001.wav")) << "the longest folder plays it";
  EXPECT_TRUE(fs::is_regular_file(dir_ / "case" / "sound-0001.wav")) << "SOUND\\Kelvo_Solenoid.WAV plays";
}

}  // namespace
