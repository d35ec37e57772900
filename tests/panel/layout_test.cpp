// The panel layout parser: every statement read, every error named by file and
// line, and no input that makes it misbehave.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "host/panel/layout.h"

namespace {

using host::panel::Bezel;
using host::panel::Layout;
using host::panel::PanelError;
using host::panel::parse_layout;

TEST(PanelLayout, ReadsEveryStatement) {
  const char* text =
      "# a comment line\n"
      "panel \"Test panel\"   # a comment after a statement\n"
      "size 800x600\n"
      "background 102030\n"
      "background-image \"art/panel back.png\"\n"
      "\n"
      "gauge hydpress at 10,20\n"
      "gauge ../modules/throttlequad.so at 300,0 size 63 bezel square\n"
      "gauge rmivor at 400,100 size 200x180 bezel round\n"
      "label \"HYD PRESS\" at 10,280 size 250x16 colour FFEECC\n"
      "label ALT at 0,0 size 40x12\n"
      "plate at 5,5 size 100x50\n"
      "plate at 500,300 size 120x120 round\n"
      "set 150=8192\n"
      "set 55 = 0x88\n"
      "set 81=-12.5\r\n";
  // The second argument is the name that goes into the layout and its messages; no file of that
  // name is opened.
  Layout l = parse_layout(text, "t.panel");
  EXPECT_EQ(l.file, "t.panel");
  EXPECT_EQ(l.name, "Test panel");
  EXPECT_EQ(l.width, 800);
  EXPECT_EQ(l.height, 600);
  EXPECT_EQ(l.background, 0x102030u);
  EXPECT_EQ(l.background_image, "art/panel back.png");
  EXPECT_EQ(l.background_image_line, 5);

  ASSERT_EQ(l.gauges.size(), 3u);
  // The module stays as written in the file, path and ending included, while the name is cut down
  // to the bare module. The second gauge shows the difference: "../modules/throttlequad.so"
  // becomes "throttlequad".
  EXPECT_EQ(l.gauges[0].module, "hydpress");
  EXPECT_EQ(l.gauges[0].name, "hydpress");
  EXPECT_EQ(l.gauges[0].line, 7);
  EXPECT_EQ(l.gauges[0].x, 10);
  EXPECT_EQ(l.gauges[0].y, 20);
  EXPECT_EQ(l.gauges[0].width, 0) << "no size: the module's design width, at load";
  EXPECT_EQ(l.gauges[0].bezel, Bezel::None);
  EXPECT_EQ(l.gauges[1].module, "../modules/throttlequad.so");
  EXPECT_EQ(l.gauges[1].name, "throttlequad");
  EXPECT_EQ(l.gauges[1].width, 63);
  // Zero stands for a size that was not given. The parser fills in no number, as it has only the
  // text to go by and not the module's own size.
  EXPECT_EQ(l.gauges[1].height, 0) << "width only: the height follows the aspect";
  EXPECT_EQ(l.gauges[1].bezel, Bezel::Square);
  EXPECT_EQ(l.gauges[2].width, 200);
  EXPECT_EQ(l.gauges[2].height, 180);
  EXPECT_EQ(l.gauges[2].bezel, Bezel::Round);

  ASSERT_EQ(l.labels.size(), 2u);
  EXPECT_EQ(l.labels[0].text, "HYD PRESS");
  EXPECT_EQ(l.labels[0].x, 10);
  EXPECT_EQ(l.labels[0].y, 280);
  EXPECT_EQ(l.labels[0].width, 250);
  EXPECT_EQ(l.labels[0].height, 16);
  EXPECT_EQ(l.labels[0].colour, 0xFFEECCu);
  EXPECT_EQ(l.labels[1].text, "ALT");

  ASSERT_EQ(l.plates.size(), 2u);
  // A plate is square-cornered unless its line ends in "round".
  EXPECT_FALSE(l.plates[0].round);
  EXPECT_TRUE(l.plates[1].round);
  EXPECT_EQ(l.plates[1].width, 120);

  ASSERT_EQ(l.tokens.size(), 3u);
  // Tokens keep the order of the file. The second has spaces around its "=" and a hex value, 0x88,
  // which is 8 * 16 + 8 = 136.
  EXPECT_EQ(l.tokens[0].token, 150u);
  EXPECT_EQ(l.tokens[0].value, 8192.0);
  EXPECT_EQ(l.tokens[1].token, 55u);
  EXPECT_EQ(l.tokens[1].value, 136.0);
  EXPECT_EQ(l.tokens[2].value, -12.5);
  EXPECT_EQ(l.tokens[2].line, 16);
}

struct ErrorCase {
  const char* name;
  std::string body;  // follows "panel P\nsize 200x100\n" (lines 1 and 2)
  // Counted from the start of the whole text, header included, so the first line of the body is 3.
  int line;
  const char* message;  // text the message must hold
};

TEST(PanelLayout, ErrorsNameFileAndLine) {
  // The 1100 letters take the line past the limit of 1000 characters. Apart from its length the
  // label is well formed, so no other error can come first.
  const std::string long_line = "label \"" + std::string(1100, 'x') + "\" at 0,0 size 10x10\n";
  std::string many_gauges;
  for (int i = 0; i <= host::panel::kMaxGauges; ++i) many_gauges += "gauge g" + std::to_string(i) + " at 0,0\n";
  // The rows for gauges past the edge rest on the header's 200x100. A gauge at 150,50 of 40x51
  // fits across, ending at 190, but reaches down to 101. One at 0,100 is refused although its
  // height is unknown, since the panel's last row is 99. The row with the zero byte gives its
  // length of 9, as the bare literal would end before that byte.
  const ErrorCase cases[] = {
      {"unknown keyword", "widget x\n", 3, "unknown keyword 'widget'"},
      {"size twice", "size 10x10\n", 3, "'size' given twice (first at line 2)"},
      {"panel twice", "\npanel Q\n", 4, "'panel' given twice (first at line 1)"},
      {"background not a colour", "background 12345G\n", 3, "expected 'background RRGGBB'"},
      {"background image without file", "background-image\n", 3, "expected 'background-image FILE.png'"},
      {"gauge without at", "gauge hydpress 10,10\n", 3, "expected 'gauge MODULE at X,Y"},
      {"gauge without module", "gauge at 1,1\n", 3, "expected 'gauge MODULE at X,Y"},
      {"position not X,Y", "gauge hydpress at 10;10\n", 3, "'10;10' is not a position X,Y"},
      {"negative position", "gauge hydpress at -5,10\n", 3, "'-5,10' is not a position"},
      {"position too far", "gauge hydpress at 20000,10\n", 3, "is not a position"},
      {"gauge size zero", "gauge hydpress at 0,0 size 0\n", 3, "size '0': expected W or WxH"},
      {"gauge size with a leading zero", "gauge hydpress at 0,0 size 080\n", 3,
       "size '080': width \"080\" has a leading zero (write decimal numbers without one, hex with 0x)"},
      {"position with a leading zero", "gauge hydpress at 10,07\n", 3,
       "'10,07' is not a position X,Y (each 0 to 16384): y \"07\" has a leading zero"},
      {"gauge size not a number", "gauge hydpress at 0,0 size 10xA\n", 3, "size '10xA'"},
      {"unknown gauge option", "gauge hydpress at 0,0 colour red\n", 3, "unknown option 'colour'"},
      {"option twice", "gauge hydpress at 0,0 size 10 size 20\n", 3, "option 'size' given twice"},
      {"option without value", "gauge hydpress at 0,0 size\n", 3, "option 'size' needs a value"},
      {"unknown bezel", "gauge hydpress at 0,0 bezel oval\n", 3, "bezel 'oval': expected round, square or none"},
      {"module placed twice", "gauge hydpress at 0,0\ngauge ../m/hydpress.so at 50,0\n", 4,
       "module hydpress is placed already at line 3"},
      {"gauge off the panel", "gauge hydpress at 200,0\n", 3, "reaches past the panel (200x100)"},
      {"gauge corner off the panel, width only", "gauge hydpress at 0,100 size 20\n", 3,
       "gauge hydpress at 0,100 reaches past the panel (200x100)"},
      {"gauge of a given size off the panel", "gauge hydpress at 150,50 size 40x51\n", 3,
       "gauge hydpress at 150,50 size 40x51 reaches past the panel (200x100)"},
      {"too many gauges", many_gauges, 3 + host::panel::kMaxGauges, "more than 1024 gauges"},
      {"quote not closed", "label \"HYD at 0,0 size 10x10\n", 3, "a quoted text is not closed"},
      {"label without size", "label HYD at 0,0\n", 3, "a label needs 'size WxH'"},
      {"label without text", "label at 0,0 size 10x10\n", 3, "expected 'label \"TEXT\" at X,Y"},
      {"label past the panel", "label HYD at 150,90 size 60x20\n", 3, "label at 150,90 size 60x20 reaches past"},
      {"label bad colour", "label HYD at 0,0 size 10x10 colour red\n", 3, "colour 'red': expected RRGGBB"},
      {"plate without size", "plate at 1,1\n", 3, "a plate needs 'size WxH'"},
      {"plate without at", "plate 1,1 size 10x10\n", 3, "expected 'plate at X,Y size WxH [round]'"},
      {"set without value", "set 150\n", 3, "expected 'set TOKEN=VALUE'"},
      {"set not a number", "set 150=abc\n", 3, "value \"abc\" is not a number (decimal, 0x hex, nan, inf or -inf)"},
      {"set empty value", "set 150=\n", 3, "value \"\" is not a number"},
      {"set infinite", "set 150=1e999\n", 3, "value \"1e999\" is beyond the range of a double"},
      {"set token too large", "set 4294967296=1\n", 3, "token 4294967296 is out of range (0 to 4294967295)"},
      {"set hex too large", "set 55=0x100000000\n", 3, "value \"0x100000000\" is more than 32 bits"},
      {"set token with a leading zero", "set 0150=1\n", 3, "token \"0150\" has a leading zero"},
      {"set value with a leading zero", "set 150 = 0100\n", 3, "value \"0100\" has a leading zero"},
      {"line too long", long_line, 3, "line longer than 1000 characters"},
      {"control character", "gauge hyd\x01press at 0,0\n", 3, "unexpected control character 0x01"},
      {"nul byte", std::string("set 1=2\0\n", 9), 3, "unexpected control character 0x00"},
      {"delete", "label \"HYD\x7F\" at 0,0 size 10x10\n", 3, "unexpected control character 0x7F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parse_layout("panel P\nsize 200x100\n" + c.body, "t.panel");
      ADD_FAILURE() << "parsed";
    } catch (const PanelError& e) {
      std::string message = e.what();
      std::string where = "t.panel:" + std::to_string(c.line) + ": ";
      // Checked apart from the text below, so that a right message with a wrong line number still
      // fails.
      EXPECT_EQ(message.rfind(where, 0), 0u) << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
  }
}

// Lines ending in LF, CR LF or a lone CR (as older editors save them) read
// alike, numbered as an editor shows them; a file saved as UTF-16 is said to be.
TEST(PanelLayout, EveryKindOfLineEndAndUtf16) {
  for (const std::string end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(end == "\n" ? "LF" : end == "\r\n" ? "CR LF" : "CR");
    const std::string text = "panel P" + end + "size 200x100" + end + end + "gauge hydpress at 10,20" + end +
                             "label HYD at 0,0 size 40x12" + end;
    const Layout l = parse_layout(text, "t.panel");
    EXPECT_EQ(l.width, 200);
    ASSERT_EQ(l.gauges.size(), 1u);
    EXPECT_EQ(l.gauges[0].line, 4);
    EXPECT_EQ(l.labels.size(), 1u);
    try {
      parse_layout(text + "widget x" + end, "t.panel");
      ADD_FAILURE() << "parsed";
    } catch (const PanelError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("t.panel:6: unknown keyword", 0), 0u) << e.what();
    }
  }
  // With its byte order mark or without.
  for (const std::string& utf16 : {std::string("\xFF\xFEp\0a\0", 6), std::string("p\0a\0", 4),
                                    std::string("\0p\0a", 4)}) {
    // The strings give their lengths because of the zero bytes in them. The two without a mark are
    // the same letters in either byte order and can be told from UTF-8 only by where the zeros
    // stand.
    try {
      parse_layout(utf16, "t.panel");
      ADD_FAILURE() << "parsed";
    } catch (const PanelError& e) {
      EXPECT_EQ(std::string(e.what()), "t.panel:1: the file is UTF-16 text; save it as UTF-8");
    }
  }
  // UTF-32 (its mark in either byte order) is named as what it is.
  for (const std::string& utf32 : {std::string("\xFF\xFE\0\0p\0\0\0", 8), std::string("\0\0\xFE\xFF\0\0\0p", 8)}) {
    // The first text begins with FF FE, which is also the UTF-16 mark. The two zero bytes after it
    // have to be looked at before deciding, or the file would be reported as UTF-16.
    try {
      parse_layout(utf32, "t.panel");
      ADD_FAILURE() << "parsed";
    } catch (const PanelError& e) {
      EXPECT_EQ(std::string(e.what()), "t.panel:1: the file is UTF-32 text; save it as UTF-8");
    }
  }
}

// DOS-era editors end a file with a Ctrl-Z: taken as the very last byte only,
// as a panel.cfg takes it.
TEST(PanelLayout, ACtrlZIsTakenAsTheVeryLastByteOnly) {
  const std::string panel = "panel P\r\nsize 200x100\r\ngauge hydpress at 10,20";
  const std::string misplaced =
      "unexpected control character: a Ctrl-Z (0x1A), the old end-of-file mark, stands only at the very end of "
      "the file";
  struct Row {
    const char* name;
    std::string text;
    // One field covers both outcomes. A row with a message fails if the parse returns, and a row
    // without one fails if it throws, because the error is then more than the bare "t.panel".
    std::string message;  // after "t.panel", or empty when the file is taken
  } rows[] = {
      {"after CR LF", panel + "\r\n\x1A", ""},
      {"after LF", "panel P\nsize 200x100\ngauge hydpress at 10,20\n\x1A", ""},
      {"after a lone CR", "panel P\rsize 200x100\rgauge hydpress at 10,20\r\x1A", ""},
      {"right after the last line", panel + "\x1A", ""},
      {"in a file with a UTF-8 byte order mark", "\xEF\xBB\xBF" + panel + "\r\n\x1A", ""},
      {"followed by a line end", panel + "\r\n\x1A\r\n", ":4: " + misplaced},
      {"twice", panel + "\r\n\x1A\x1A", ":4: " + misplaced},
      {"inside a line", "panel P\nsize 200x100\x1A\ngauge hydpress at 10,20\n", ":2: " + misplaced},
      {"before more lines", "panel P\n\x1A\nsize 200x100\ngauge hydpress at 10,20\n", ":2: " + misplaced},
      {"a Ctrl-Y at the end", panel + "\r\n\x19", ":4: unexpected control character 0x19"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    try {
      const Layout l = parse_layout(r.text, "t.panel");
      EXPECT_EQ(r.message, "") << "taken";
      ASSERT_EQ(l.gauges.size(), 1u);
      // Shows that the last line was read in full and the mark was not taken as part of its
      // position.
      EXPECT_EQ(l.gauges[0].line, 3);
    } catch (const PanelError& e) {
      EXPECT_EQ(e.what(), "t.panel" + r.message);
    }
  }
}

TEST(PanelLayout, FileErrorsNameTheFile) {
  const struct {
    const char* name;
    // The empty file lacks both required lines, and the missing panel line is the one reported.
    // The oversized text is a single line of "#", far past the line limit too, so the size of the
    // file has to be checked before its lines.
    std::string text;
    const char* message;
  } cases[] = {
      {"no panel line", "size 10x10\n", "t.panel: no 'panel NAME' line"},
      {"no size line", "panel P\n", "t.panel: no 'size WxH' line"},
      {"empty file", "", "t.panel: no 'panel NAME' line"},
      {"too large", std::string(host::panel::kMaxFileBytes + 1, '#'), "t.panel: larger than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parse_layout(c.text, "t.panel");
      ADD_FAILURE() << "parsed";
    } catch (const PanelError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
  // The second path is a folder. On Linux a folder can be opened for reading and fails only when
  // read, so a check of the opening alone would not catch it.
  for (const std::string& path : {std::string("/no/such/file.panel"), std::string(GAUGESET_SOURCE_DIR)}) {
    SCOPED_TRACE(path);
    try {
      host::panel::read_layout(path);
      ADD_FAILURE() << "read";
    } catch (const PanelError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(path + ": ", 0), 0u) << e.what();
    }
  }
}

// A module, a picture or a scenario given where a panel file goes is named for what it is,
// not by the line of it the parser stumbles on first.
TEST(PanelLayout, AModuleOrAScenarioInAPanelFilesPlace) {
  const std::string module_message =
      ": a module, not a panel file (gaugehost render shows its gauge; a panel file places it in a line gauge "
      "MODULE at X,Y)";
  const struct {
    const char* name;
    // The name matters as well as the bytes: a text called .scn gets the hint about scenarios
    // added to its error on a line, but not to the error about a missing panel line. For modules
    // and pictures the bytes decide, and two letters are not enough: "MZ panel" is plain text and
    // gets the ordinary error.
    std::string file, text;
    std::string message;  // the whole message
  } cases[] = {
      {"a native module", "hydpress.so", std::string("\x7f" "ELF\x02\x01\x01\0\0", 10) + std::string(2000, 'a'),
       "hydpress.so" + module_message},
      {"a Windows module", "hydpress.gau", std::string("MZ\x90\0\x03\0", 6) + std::string(2000, '\xff'),
       "hydpress.gau" + module_message},
      {"a PNG picture", "panel.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16),
       "panel.png: a picture, not a panel file (a panel file shows it under its gauges in a line background-image "
       "FILE)"},
      {"a BMP picture", "main.bmp", std::string("BM\x36\x10\0\0", 6) + std::string(200, '\x40'),
       "main.bmp: a picture, not a panel file (a panel file shows it under its gauges in a line background-image "
       "FILE)"},
      {"a scenario", "throttle.scn", "# the quadrant\nmodule throttlequad\n",
       "throttle.scn:2: unknown keyword 'module' (expected panel, size, background, background-image, gauge, "
       "label, plate or set) (throttle.scn looks like a scenario, which gaugehost play runs)"},
      {"a scenario that happens to parse to its end", "EMPTY.SCN", "# nothing\n", "EMPTY.SCN: no 'panel NAME' line"},
      {"text beginning MZ", "mz.panel", "MZ panel\n",
       "mz.panel:1: unknown keyword 'MZ' (expected panel, size, background, background-image, gauge, label, "
       "plate or set)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // Nothing is read from disk; the parser gets the bytes and the name the file would have.
      parse_layout(c.text, c.file);
      ADD_FAILURE() << "parsed";
    } catch (const PanelError& e) {
      // Compares the whole message, so that a hint added where none belongs fails too.
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Garbage made of the format's own pieces either parses or is refused with a
// message naming the file; it never crashes or hangs.
TEST(PanelLayout, SurvivesGarbage) {
  const char* pieces[] = {"panel", "size", "gauge", "label", "plate", "set", "at", "bezel", "round",
                          "colour", "\"", "#", "=", ",", "x", "0x", "-", "1", "4096", "99999999999",
                          "10,10", "20x20", " ", "\t", "\n", "\r", "\xff", "background", "nan"};
  // The seed is fixed, and the standard lays down the numbers this generator gives, so each run
  // tries the same 3000 texts and a failure can be repeated.
  std::mt19937 random(12345);
  for (int i = 0; i < 3000; ++i) {
    // Starts with both required lines, so that a text is not turned away merely for lacking them.
    std::string text = "panel P\nsize 300x300\n";
    int n = int(random() % 40);
    // Joined without separators, so pieces also run together into new words: "4096", "x" and "1"
    // in a row make the size 4096x1, while "gauge" and "at" make an unknown keyword. A text of no
    // pieces leaves just the header.
    for (int j = 0; j < n; ++j) text += pieces[random() % std::size(pieces)];
    try {
      // Only PanelError is caught. Any other exception leaves the loop and fails the test.
      parse_layout(text, "g.panel");
    } catch (const PanelError& e) {
      // Compared without a colon and line number, since some errors concern the whole file and
      // name no line.
      EXPECT_EQ(std::string(e.what()).rfind("g.panel", 0), 0u) << e.what();
    }
  }
}

TEST(PanelLayout, ModuleNames) {
  const struct {
    const char* written;
    const char* name;
  } cases[] = {
      {"hydpress", "hydpress"},
      {"build/native/modules/hydpress.so", "hydpress"},
      {"../win32/rmivor.gau", "rmivor"},
      {"/abs/path/fuelqty", "fuelqty"},
  };
  // The folder goes, and so does the ending, be it .so or .gau; a name with neither comes back
  // unchanged. The check for a module placed twice needs this, as "hydpress" and
  // "../m/hydpress.so" count as one.
  for (const auto& c : cases) EXPECT_EQ(host::panel::module_name(c.written), c.name) << c.written;
}

}  // namespace
