#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "app/program.h"
#include "console/console.h"
#include "support/scripted_host.h"

namespace quaywise {
namespace {

using testing::enter;
using testing::key;
using testing::ProgramRun;
using testing::TempDir;

const std::string version = "quaywise version .99b  by the quaywise developers";

TEST(Startup, MissingMenuFileShowsTheErrorScreenOverTheKeptScreen) {
  TempDir dir;
  ProgramRun run;
  // Nothing creates a menu.dat in dir, so this start ends in the error screen.
  run.host.path = dir.file("quaywise");
  // What the terminal showed before: only the cells written are replaced.
  locate(run.console(), 3, 0);
  printtext(run.console(), ShortText(std::string(20, '#')));
  locate(run.console(), 0, 0);
  run.host.queue = {key('x')};  // typed before the prompt: discarded
  run.host.type("typed").press(enter());

  EXPECT_EQ(run.run(), 0);
  ASSERT_FALSE(run.host.frames.empty());
  const auto& f = run.host.frames.front();
  EXPECT_EQ(f.beeps, 1);
  // The first five cells of row 3 are overwritten with blanks and the other 15 of the 20 marks
  // survive, so the screen is not cleared first.
  EXPECT_EQ(f.text(3, 0, 20), "     " + std::string(15, '#'));
  EXPECT_EQ(f.text(5, 0, 7), "ERROR: ");
  // The message takes 44 cells and the blanks 36, together the full 80 of the row.
  EXPECT_EQ(f.text(7), "HRMPH!...  couldn't open menu file: menu.dat" + std::string(36, ' '));
  EXPECT_EQ(f.text(8, 0, static_cast<int>(version.size()) + 1), version + " ");
  EXPECT_EQ(f.text(10, 0, 14), "Press [ENTER] ");
  EXPECT_TRUE(f.attrs(7, 0, 80, 7));
  for (int row : {0, 1, 2, 4, 6, 9, 11}) EXPECT_EQ(f.text(row), std::string(80, ' ')) << row;

  ASSERT_TRUE(run.host.lastScreen);
  EXPECT_EQ(run.host.lastScreen->text(11, 0, 6), "typed ");
  EXPECT_TRUE(run.snapshot().blank());
  EXPECT_TRUE(run.console().cursorVisible);
}

// On an unattended display an error screen ends by itself, as Enter would,
// once the menu's time-out has passed since it was shown; keys other than
// Enter do not hold it.
TEST(Startup, AnErrorScreenEndsByItselfAfterTheMenuTimeout) {
  struct Case {
    const char* what;
    bool menuIsAFolder;
    bool timetableMissing;
    std::int64_t shown;  // the tick at which the error screen is shown
    std::int64_t last;   // the last tick at which it still waits
    std::int64_t end;    // the first tick at which it ends
    int promptRow;
  };
  // Three waits last 5320 ticks, as from 1000 to 6320. The one from 30000 ends at 65536 - 24680 =
  // 40856, which is 10856 ticks later: read as a signed 16-bit number, 40856 is -24680, whose size
  // lies 5320 below 30000.
  const Case cases[] = {
      {"no menu file", false, false, 1000, 6319, 6320, 10},
      {"a folder in place of the menu file", true, false, 1000, 6319, 6320, 10},
      {"across the tick counter's turning point", false, false, 30000, 65536 - 24681, 65536 - 24680, 10},
      {"a timetable gone", false, true, 2000, 7319, 7320, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ProgramRun run;
    run.host.path = dir.file("quaywise");
    if (c.menuIsAFolder) std::filesystem::create_directory(dir.file("menu.dat"));
    // The case with the lost timetable reaches the menu at tick 1000 and presses the key at 2000.
    // Its end at 7320 shows that the time-out counts from the error screen, not from the menu.
    run.host.now.microsOfDay = testing::tickmoment(1000);
    if (c.timetableMissing) {
      dir.write("menu.dat", "T\r\nDescription                 Datafile    Key\r\n"
                            "Northbound                  north.dat   n\r\n");
      run.host.atkey(testing::tickmoment(c.shown), key('n'));
    } else {
      run.host.now.microsOfDay = testing::tickmoment(c.shown);
    }
    run.host.at(testing::tickmoment(c.shown + 100)).type("abc");
    run.host.at(testing::tickmoment(c.last)).at(testing::tickmoment(c.end));
    EXPECT_EQ(run.run(), 0);
    EXPECT_TRUE(run.host.script.empty()) << "ended before the time-out";
    ASSERT_TRUE(run.host.lastScreen);
    EXPECT_EQ(run.host.lastScreen->text(c.promptRow, 0, 13), "Press [ENTER]");
    EXPECT_EQ(run.host.lastScreen->text(c.promptRow + 1, 0, 4), "abc ");
    EXPECT_TRUE(run.snapshot().blank());
    EXPECT_TRUE(run.console().cursorVisible);
  }
}

TEST(Startup, TheMenuFileNameIsTheTrimmedCommandLine) {
  TempDir dir;
  // The arguments are joined with one blank and then lose the blanks at both ends, but a tab
  // stays. If nothing is left, the name is menu.dat.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "menu.dat"},
      {{"   "}, "menu.dat"},
      {{" my menu.txt "}, "my menu.txt"},
      {{"My", "Menu.TXT"}, "My Menu.TXT"},
      {{"\tx"}, "\tx"},
  };
  for (const auto& [args, name] : cases) {
    ProgramRun run;
    run.host.path = dir.file("quaywise");
    run.host.press(enter());
    EXPECT_EQ(run.run(args), 0);
    EXPECT_EQ(run.state.program.menuFileName.str(), name);
    // The name follows 36 characters of message, so it starts in column 36 counted from 0.
    EXPECT_EQ(run.host.frames.front().text(7, 36, static_cast<int>(name.size())), name);
  }
}

TEST(Startup, TheProgramsOwnDirectoryBecomesCurrent) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("rail"));
  ProgramRun run;
  run.host.path = dir.file("rail/quaywise");
  run.host.press(enter());
  run.run();
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir.file("rail")));
  EXPECT_EQ(run.state.program.homeDir, dir.file("rail"));
}

TEST(Startup, APathWithoutADirectoryStaysInTheCurrentOne) {
  // Started in an empty folder: no menu file there, whatever folder the
  // tests were started from holds.
  TempDir dir;
  ProgramRun run;  // goes back to the folder the tests run in at its end
  std::filesystem::current_path(dir.path());
  const auto before = std::filesystem::current_path();
  run.host.path = "quaywise";
  run.host.press(enter());
  run.run();
  EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST(Startup, TheCursorIsHiddenWhileTheProgramRuns) {
  TempDir dir;
  ProgramRun run;
  run.host.path = dir.file("quaywise");
  run.host.press(enter());
  run.run();
  EXPECT_FALSE(run.host.frames.front().screen.cursorVisible);
}

}  // namespace
}  // namespace quaywise
