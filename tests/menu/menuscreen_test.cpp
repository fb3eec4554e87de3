/*
 * Runs the whole program against a scripted host and compares parts of the screens it shows while
 * waiting for a key. The tests share firstmenu, except the last, which scripts its own keys and a
 * change of date. Positions are row and column counted from 0, and the frame's right edge is
 * column 62.
 */
#include <gtest/gtest.h>

#include "menu/clockline.h"
#include "menu/menu.h"
#include "support/fixtures.h"
#include "support/scripted_host.h"

namespace quaywise {
namespace {

using testing::crlf;
using testing::esc;
using testing::Frame;
using testing::ProgramRun;
using testing::TempDir;

// The menu screen as it stands when the selection loop first waits.
Frame firstmenu(const std::vector<std::string>& lines) {
  TempDir dir;
  dir.write("menu.dat", crlf(lines));
  ProgramRun run;
  // The menu file lies beside the program path given to the host. Esc is the only key scripted, so
  // the run ends from the menu.
  run.host.path = dir.file("quaywise");
  run.host.setdate(2026, 12, 21);
  run.host.press(esc());
  EXPECT_EQ(run.run(), 0);
  EXPECT_FALSE(run.host.frames.empty());
  return run.host.frames.front();
}

// The sample menu is compared whole with its golden file (golden_test.cpp);
// the example menu adds a key of two characters.
TEST(MenuScreen, AKeyOfSeveralCharactersIsShownWhole) {
  const Frame f = firstmenu(testing::examplemenu());
  // Entry 1 stands on screen row 4, so entry 4 is on row 7.
  EXPECT_EQ(f.text(7, 15, 33), " A1 Airport shuttle              ");
  EXPECT_TRUE(f.attrs(7, 15, 33, 0x07));
}

TEST(MenuScreen, LongTextsRunOverTheFrame) {
  auto lines = testing::examplemenu();
  lines[0] = std::string(34, 't');
  // The title starts in column 22, so 34 characters end in column 55 and the closing stars in 61,
  // just short of the frame. One more character puts the last star on the frame's cell.
  Frame f = firstmenu(lines);
  EXPECT_EQ(f.text(2, 56, 7), "]  ***\xBA");
  lines[0] = std::string(35, 't');
  f = firstmenu(lines);
  EXPECT_EQ(f.text(2, 57, 6), "]  ***");

  // A one-character key and a 44-character description end in column 61.
  lines = {"T", std::string(44, ' ') + "Datafile Key", std::string(44, 'd') + "x.dat    k"};
  f = firstmenu(lines);
  EXPECT_EQ(f.text(4, 15, 48), " K " + std::string(44, 'd') + "\xBA");
  lines = {"T", std::string(45, ' ') + "Datafile Key", std::string(45, 'd') + "x.dat    k"};
  f = firstmenu(lines);
  // The 45th character falls in column 62 and replaces the frame there.
  EXPECT_EQ(f.text(4, 15, 48), " K " + std::string(45, 'd'));

  // A title past column 79 wraps to the start of row 3.
  lines[0] = std::string(70, 'w');
  f = firstmenu(lines);
  // From column 22 there is room for 80 - 22 = 58 characters; the other 12 go on the next row.
  EXPECT_EQ(f.text(2, 22), std::string(58, 'w'));
  EXPECT_EQ(f.text(3, 0, 19), std::string(12, 'w') + "]  *** ");
}

TEST(MenuScreen, AMenuWithoutKeysListsNothing) {
  const Frame f = firstmenu({"Empty menu", "Description                 Datafile    Key", "No key here                 x.dat"});
  EXPECT_EQ(f.text(2, 15, 20), "***   [Empty menu]  ");
  // Rows 4 to 15 are the places of the twelve entries. The one entry has a description but no key,
  // so its row stays blank too.
  for (int r = 4; r <= 15; ++r) EXPECT_EQ(f.text(r, 2, 60), std::string(60, ' ')) << r;
  EXPECT_EQ(f.text(17, 5, 46), "Select a Train Schedule to View  [Esc] to Exit");
}

TEST(MenuScreen, TheDayNameStaysTheOneOfStartUpWhileTheDateMovesOn) {
  TempDir dir;
  dir.write("menu.dat", crlf(testing::examplemenu()));
  dir.write("harbin.dat", crlf({"Heading"}));
  ProgramRun run;
  run.host.path = dir.file("quaywise");
  run.host.setdate(2026, 12, 25);
  run.host.now.microsOfDay = testing::hms(23, 59, 50);
  run.host.press(testing::key('h'));
  // Midnight passes while the schedule is open; Enter then returns to the menu and Esc ends the
  // run.
  run.host.atdate(2026, 12, 26, testing::hms(0, 0, 10)).press(testing::enter()).press(esc());
  EXPECT_EQ(run.run(), 0);
  ASSERT_EQ(run.host.frames.size(), 4u);
  EXPECT_EQ(run.host.frames[0].text(0, 0, 17), "Friday 12-25-2026");
  EXPECT_EQ(run.host.frames[1].text(0, 0, 8), "Weekdays");
  // The 26th is a Saturday, so Friday here can only come from start-up, while the date is read
  // anew.
  EXPECT_EQ(run.host.frames[3].text(0, 0, 17), "Friday 12-26-2026");
}

}  // namespace
}  // namespace quaywise
