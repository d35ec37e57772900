// Help texts: the shipped table, a user's file over it, and malformed files.
#include <gtest/gtest.h>

#include "host/help_texts.h"

namespace {

const std::string kShipped = GAUGESET_SOURCE_DIR "/panels/help_texts.txt";

TEST(HelpTexts, ShippedTableCoversTheGaugesHelpIds) {
  host::HelpTexts help;
  help.load_file(kShipped);
  // The trace prints the id in decimal, so a failure for 0xA41B is reported as 42011.
  for (uint32_t id : {0xA41Bu, 0x98CCu, 0xA428u}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(help.find(id).empty());
    // An id without a text is described as "help 0x" and its number, so a description starting
    // that way would mean the table lacks the id.
    EXPECT_EQ(help.describe(id).rfind("help 0x", 0), std::string::npos);
  }
  EXPECT_EQ(help.find(0xA41B), "Hydraulic pressure");
  EXPECT_EQ(help.find(0x98CC), "Show or hide the yoke");
}

TEST(HelpTexts, UserFileExtendsAndReplaces) {
  host::HelpTexts help;
  help.load_file(kShipped);
  // Kept before the second parse and compared after it, so the shipped wording can change without
  // touching this test.
  std::string throttle = help.find(0xA428);
  // Adds to the table already loaded, and a later text for the same id wins. The line for 0xA41B
  // has extra spaces before and after its text, which must not end up in it; the next id is
  // written in decimal.
  help.parse("# mine\n0xA41B   Hydraulic system pressure  \n42 The answer\n\n", "mine.txt");
  EXPECT_EQ(help.find(0xA41B), "Hydraulic system pressure");
  EXPECT_EQ(help.find(42), "The answer");
  EXPECT_EQ(help.find(0xA428), throttle) << "entries the user file leaves alone stay";
  EXPECT_EQ(help.describe(0x1234), "help 0x1234");
  // Zero gets an empty description and not "help 0x0": it is no valid id, and a file that lists it
  // is refused.
  EXPECT_EQ(help.describe(0), "");
}

// Lines end in LF, CR LF or a lone CR, as the editors that wrote them end
// them; a lone CR parts two entries, never joins them into one text.
TEST(HelpTexts, EveryLineEndPartsTheEntries) {
  const struct {
    const char* name;
    std::string text;
  } rows[] = {
      {"LF", "# mine\n0xA41B Hydraulic\n42 The answer\n"},
      {"CR LF", "# mine\r\n0xA41B Hydraulic\r\n42 The answer\r\n"},
      {"lone CR", "# mine\r0xA41B Hydraulic\r42 The answer\r"},
      {"mixed, no end at the end", "# mine\r0xA41B Hydraulic\r\n42 The answer"},
      {"a UTF-8 byte order mark", "\xEF\xBB\xBF# mine\r\n0xA41B Hydraulic\r\n42 The answer\r\n"},
      {"a Ctrl-Z, the old end-of-file mark, as the last byte", "# mine\r\n0xA41B Hydraulic\r\n42 The answer\r\n\x1A"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    host::HelpTexts help;
    help.parse(r.text, "mine.txt");
    // Two entries exactly: the comment line must not become a third. If a lone CR did not end a
    // line, that row would be a single comment and give none.
    EXPECT_EQ(help.all().size(), 2u);
    EXPECT_EQ(help.find(0xA41B), "Hydraulic");
    EXPECT_EQ(help.find(42), "The answer");
  }
  // An error names the line as the editor counts it.
  try {
    host::HelpTexts().parse("1 one\r2 two\rthree\r", "u.txt");
    ADD_FAILURE() << "parsed";
  } catch (const host::HelpTextError& e) {
    EXPECT_EQ(std::string(e.what()), "u.txt:3: 'three' is not a help id (decimal or 0x hex)");
  }
}

TEST(HelpTexts, ErrorsNameFileAndLine) {
  const struct {
    const char* name;
    // The UTF-16 and UTF-32 rows pass their length to std::string, because a text taken from the
    // bare literal would end at its first zero byte.
    std::string text;
    int line;
    const char* message;
  } cases[] = {
      {"not a number", "1 one\nhydraulic pressure\n", 2, "'hydraulic' is not a help id"},
      {"zero id", "0 nothing\n", 1, "out of range"},
      {"id too large", "0x100000000 big\n", 1, "out of range"},
      {"negative id", "-5 minus\n", 1, "expected a help id"},
      {"leading zero, not octal", "# ten or twelve?\n012 twelve\n", 2, "help id '012' has a leading zero"},
      {"leading zero before a 9", "09 nine\n", 1, "has a leading zero"},
      {"id without text", "\n\n0xA41B\n", 3, "has no text"},
      {"text too long", "7 " + std::string(201, 'a') + "\n", 1, "text longer than 200"},
      {"control character", "7 bell\x07\n", 1, "unexpected control character"},
      {"a leading zero, not octal", "0100 sixty-four\n", 1, "help id '0100' has a leading zero"},
      {"an octal-looking zero", "# ids\n00 nothing\n", 2, "help id '00' has a leading zero"},
      {"a bare 0x", "0x none\n", 1, "'0x' is not a help id"},
      {"a hex id with a sign", "0x-5 minus\n", 1, "'0x-5' is not a help id"},
      {"a hex id past 64 bits", "0x10000000000000000 big\n", 1, "out of range"},
      {"UTF-16 text", std::string("\xFF\xFE" "7\0 \0", 6), 1, "the file is UTF-16 text; save it as UTF-8"},
      {"UTF-32 text", std::string("\xFF\xFE\0\0" "7\0\0\0", 8), 1, "the file is UTF-32 text; save it as UTF-8"},
      {"UTF-32 text, big-endian", std::string("\0\0\xFE\xFF" "\0\0\0" "7", 8), 1,
       "the file is UTF-32 text; save it as UTF-8"},
      {"a Ctrl-Z before the last line", "1 one\n\x1A\n2 two\n", 2, "unexpected control character"},
      {"two Ctrl-Zs at the end", "1 one\n\x1A\x1A", 2, "unexpected control character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the try so that it can still be looked at after the throw.
    host::HelpTexts help;
    try {
      help.parse(c.text, "u.txt");
      ADD_FAILURE() << "parsed";
    } catch (const host::HelpTextError& e) {
      std::string message = e.what();
      // The place must open the message, while the expected text may stand anywhere after it.
      EXPECT_EQ(message.rfind("u.txt:" + std::to_string(c.line) + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    EXPECT_TRUE(help.all().empty()) << "a malformed file adds nothing";
  }
  host::HelpTexts help;
  // A file that cannot be read throws the same type as a malformed one, so a caller needs a single
  // catch for both.
  EXPECT_THROW(help.load_file("/no/such/help.txt"), host::HelpTextError);
}

}  // namespace
