/*
 * Draws on a text console and reads the result back, as cells of the screen and as the console's
 * own cursor and attribute fields. Each drawing call starts from the row, column and colour that
 * earlier calls left in the Console, so the order of calls within a test matters. The keyboard
 * tests also pass the scripted host, which supplies the keys.
 */
#include <gtest/gtest.h>

#include "console/console.h"
#include "support/scripted_host.h"

namespace quaywise {
namespace {

using testing::ProgramRun;

class ConsoleTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so no cursor, colour or key carries over. This
  // member must stay ahead of console: members are initialised in declaration order, and the
  // reference is bound from run.
  ProgramRun run;
  Console& console = run.console();
  testing::Frame now() const { return run.snapshot(); }
};

TEST_F(ConsoleTest, ClearscreenIsAlwaysGreyOnBlackAndKeepsTheColour) {
  setcolor(console, 14, 1);
  printtext(console, "x");
  clearscreen(console);
  EXPECT_TRUE(now().blank());
  EXPECT_EQ(console.row, 0);
  EXPECT_EQ(console.col, 0);
  // Colours 14 and 1 pack into 0x1E, background in the high four bits and foreground in the low
  // four.
  printtext(console, "A");
  EXPECT_EQ(now().attr(0, 0), 0x1E);
}

TEST_F(ConsoleTest, SetcolorAndLocateUseOnlyTheLowBits) {
  // The bits worth 16 and 32 drop out: 19 counts as 3 and 43 as 11, giving 0xB3.
  setcolor(console, 16 + 3, 32 + 11);
  EXPECT_EQ(console.attr, 0xB3);
  locate(console, 256 + 10, 256 + 5);
  EXPECT_EQ(console.row, 10);
  EXPECT_EQ(console.col, 5);
}

TEST_F(ConsoleTest, PrinttextWrapsAtColumnEightyAndScrollsAtRowTwentyFive) {
  locate(console, 10, 0);
  printtext(console, ShortText(std::string(80, 'a')));
  EXPECT_EQ(console.row, 11);
  EXPECT_EQ(console.col, 0);

  locate(console, 0, 0);
  printtext(console, "top");
  // Filling the last cell scrolls without waiting for another character: z ends in row 23, the a's
  // move from row 10 to 9, and row 0 is lost.
  locate(console, 24, 79);
  printtext(console, "z");
  EXPECT_EQ(console.row, 24);
  EXPECT_EQ(console.col, 0);
  const auto f = now();
  EXPECT_EQ(f.ch(23, 79), 'z') << "the screen scrolled up at once";
  EXPECT_EQ(f.text(9, 0, 3), "aaa");
  EXPECT_NE(f.text(0, 0, 3), "top");
  EXPECT_EQ(f.text(24), std::string(80, ' '));
}

TEST_F(ConsoleTest, ControlCodesAreWrittenAsCharacters) {
  locate(console, 3, 0);
  printtext(console, ShortText("\x07\x09\x0a\x0d\x1b[2J"));
  const auto f = now();
  EXPECT_EQ(f.text(3, 0, 8), std::string("\x07\x09\x0a\x0d\x1b[2J", 8));
  EXPECT_EQ(console.row, 3);
  EXPECT_EQ(console.col, 8);
}

TEST_F(ConsoleTest, NewlineScrollsOnlyOnTheLastRow) {
  locate(console, 0, 0);
  printtext(console, "first");
  locate(console, 23, 7);
  newline(console);
  EXPECT_EQ(console.row, 24);
  EXPECT_EQ(console.col, 0);
  EXPECT_EQ(now().text(0, 0, 5), "first");
  newline(console);
  EXPECT_EQ(console.row, 24);
  EXPECT_NE(now().text(0, 0, 5), "first");
  // A text that ends in column 79 followed by newline leaves an empty row.
  locate(console, 5, 70);
  printtext(console, "0123456789");
  // The wrap has already put the cursor on row 6, so this goes on to row 7.
  newline(console);
  EXPECT_EQ(console.row, 7);
}

TEST_F(ConsoleTest, PollkeyTellsScanCodesByTheExtendedFlag) {
  // The up arrow and a typed H both come back as "H", so a caller must look at extendedKey as
  // well. It also separates an empty result for a key (1) from an empty queue (0).
  run.host.queue = {testing::up(), testing::key('H'), testing::scan(0)};
  EXPECT_EQ(pollkey(run.host, console).str(), "H");
  EXPECT_EQ(console.extendedKey, 1);
  EXPECT_EQ(pollkey(run.host, console).str(), "H");
  EXPECT_EQ(console.extendedKey, 0);
  EXPECT_TRUE(pollkey(run.host, console).empty());
  EXPECT_EQ(console.extendedKey, 1) << "a key without a scan code";
  EXPECT_TRUE(pollkey(run.host, console).empty());
  EXPECT_EQ(console.extendedKey, 0);
}

TEST_F(ConsoleTest, ReadkeylineDropsTypeAheadEchoesAndEdits) {
  run.host.queue = {testing::key('o'), testing::key('l'), testing::key('d')};
  // The up arrow adds nothing and key 8 takes back the b, leaving "ac". Enter ends the input
  // without moving the cursor off row 11.
  run.host.press({testing::key('a'), testing::key('b'), testing::up(), testing::key(8), testing::key('c')})
      .press(testing::enter());
  locate(console, 11, 0);
  EXPECT_EQ(readkeyline(run.host, console).str(), "ac");
  const auto f = now();
  EXPECT_EQ(f.text(11, 0, 3), "ac ");
  EXPECT_EQ(console.row, 11);
  EXPECT_EQ(console.col, 2);
}

TEST_F(ConsoleTest, ReadkeylineTakesAtMostSeventyNineCharacters) {
  run.host.type(std::string(85, 'q')).press(testing::enter());
  EXPECT_EQ(readkeyline(run.host, console).str(), std::string(79, 'q'));
}

TEST_F(ConsoleTest, TextmodeKeepLeavesTheScreenClearBlanksIt) {
  setcolor(console, 2, 4);
  locate(console, 5, 5);
  printtext(console, "kept");
  // Even when the picture is kept, the cursor goes back to the top row.
  textmode(console, TextMode::keep);
  EXPECT_EQ(now().text(5, 5, 4), "kept");
  EXPECT_EQ(console.row, 0);
  cursoroff(console);
  EXPECT_FALSE(console.cursorVisible);
  textmode(console, TextMode::clear);
  EXPECT_TRUE(now().blank());
  EXPECT_TRUE(console.cursorVisible);
}

}  // namespace
}  // namespace quaywise
