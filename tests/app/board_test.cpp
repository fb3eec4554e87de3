// quaywise --board on the scripted host: whole runs from the command line,
// with the clock moved by the script and the files changed between waits.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/scripted_host.h"

namespace quaywise {
namespace {

using testing::crlf;
using testing::enter;
using testing::esc;
using testing::Frame;
using testing::hms;
using testing::key;
using testing::scan;
using testing::TempDir;

// Its first 16 characters, "Dep.  Northbound", are what the tests look for on row 1 to tell which
// timetable is shown.
const std::string heading = "Dep.  Northbound        Arr.  Terminus         mins  mins";

// A train line of the weekday service.
std::string train(const std::string& hour, const std::string& time1, const std::string& time2,
                  const std::string& text = " Northbound local  ") {
  // The fields are joined without padding, so the widths must be right as given: a text of 19
  // characters, and 16 for the platform, make a row of 48. A shorter text would pull the arrival
  // time out of its column.
  return "d" + hour + time1 + text + time2 + " Platform 2     ";
}

// Weekday trains at 14:36, 14:50 and 15:20.
const std::vector<std::string> northRows = {
    heading,
    train("14", "02:36", "03:06"),
    train("14", "02:50", "03:20"),
    train("15", "03:20", "03:50"),
};

// Two timetables, north.dat (key n) and south.dat (key s), beside the
// program; the run starts on Monday 21 December 2026 at 14:35:00.
class BoardRun {
 public:
  explicit BoardRun(const std::vector<std::string>& north = northRows) {
    dir.write("menu.dat", crlf({"Rail", "Description                 Datafile    Key",
                                testing::entry("Northbound", "north.dat", "n"),
                                testing::entry("Southbound", "south.dat", "s")}));
    dir.write("north.dat", crlf(north));
    dir.write("south.dat", crlf({"Dep.  Southbound", train("15", "03:05", "03:40", " Southbound local  ")}));
    // The program's path lies in the temporary folder, so that the menu and the data files written
    // above are the ones beside it.
    run.host.path = dir.file("quaywise");
  }
  // Runs the board with these words; what the start-up complained of.
  std::string board(const std::vector<std::string>& args) { return run.board(args); }
  const std::vector<Frame>& frames() const { return run.host.frames; }
  // The file replaced as the import does it: written beside, renamed into place.
  void replace(const std::string& name, const std::vector<std::string>& rows) const {
    // The rename puts a complete new file under the old name in one step, so a reading cannot meet
    // a half-written one.
    dir.write(name + ".new", crlf(rows));
    std::filesystem::rename(dir.file(name + ".new"), dir.file(name));
  }

  // Declared before run and so destroyed after it: the folder outlasts the program run that reads
  // from it.
  TempDir dir;
  testing::ProgramRun run;
};

// Times of day are in microseconds, so ten seconds later is 10 * 1000000 more.
std::int64_t at(int h, int m, int s) { return hms(h, m, s); }

// Two changes of minute lie among the five scripted times, 14:36:00 and 14:37:00; the frames drawn
// there, 3 and 5, must be whole and the others must repeat the text before them.
TEST(Board, CountsDownLiveAndDrawsOnlyAtTheChangeOfMinute) {
  BoardRun b;
  b.run.host.at(at(14, 35, 30)).at(at(14, 35, 59)).at(at(14, 36, 0)).at(at(14, 36, 59)).at(at(14, 37, 0));
  EXPECT_EQ(b.board({"--board", "n"}), "");
  const auto& f = b.frames();
  // The first screen at 14:35:00 and one frame for each of the five times, so frame i belongs to
  // the i-th time.
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(f[0].text(0, 0, 28), "Weekdays  Time Now: 2:35 PM ");
  // From 14:35 the departure at 14:36 is 1 minute away and the arrival at 15:06 is 31.
  EXPECT_EQ(f[0].text(2, 0, 57), "02:36 Northbound local  03:06 Platform 2          1    31");
  EXPECT_EQ(f[0].text(3, 45, 12), "    15    45");
  // Between the minutes nothing is drawn anew.
  for (int i : {1, 2, 4}) {
    EXPECT_FALSE(f[i].whole) << i;
    for (int r = 0; r < 25; ++r) EXPECT_EQ(f[i].text(r), f[i - 1].text(r)) << i << " row " << r;
  }
  // Each minute the whole screen, at the new time: this minute's train shows 0.
  EXPECT_TRUE(f[3].whole);
  EXPECT_EQ(f[3].text(0, 20, 7), "2:36 PM");
  EXPECT_EQ(f[3].text(2, 0, 57), "02:36 Northbound local  03:06 Platform 2          0    30");
  // Foreground 0 on background 11 is 11 * 16 + 0 = 0xB0, the colour of a close wait.
  EXPECT_EQ(f[3].attr(2, 50), 0xB0);
  // Then it has left.
  EXPECT_TRUE(f[5].whole);
  EXPECT_EQ(f[5].text(2, 0, 57), "02:50 Northbound local  03:20 Platform 2         13    43");
  EXPECT_EQ(f[5].text(3, 0, 5), "03:20");
  // At 14:37 the 14:36 train is a minute gone, so its next run is 1440 - 1 = 1439 minutes away and
  // arrives 30 minutes later, at 1469.
  EXPECT_EQ(f[5].text(4, 0, 5) + f[5].text(4, 45, 12), "02:36  1439  1469") << "the next day's first train";
  // Two trains left today and three of the next day fill rows 2 to 6, which puts the footer on row
  // 7.
  EXPECT_EQ(f[5].text(7, 0, 15), "Departure board");
  EXPECT_EQ(f[5].text(8, 0, 30), "File:north.dat    - Northbound");
}

// 25 December 2026 is a Friday, so midnight turns the service from weekday to weekend. The two
// trains just after midnight carry different marks and show which service was chosen for the new
// day.
TEST(Board, TheDayAndItsServiceAreTheClocksAcrossMidnight) {
  BoardRun b({heading, "d2311:59 Last weekday      12:20 Platform 2     ",
              "w0012:10 Weekend night     12:40 Platform 1     ", "d0012:20 Weekday night     12:50 Platform 1     "});
  b.run.host.setdate(2026, 12, 25);
  b.run.host.now.microsOfDay = at(23, 59, 0);
  b.run.host.atdate(2026, 12, 26, at(0, 0, 0));
  EXPECT_EQ(b.board({"--board", "n"}), "");
  const auto& f = b.frames();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].text(0, 0, 51), "Weekdays  Time Now: 11:59 PM  12-25-2026   Friday  ");
  EXPECT_EQ(f[0].text(2, 0, 5) + f[0].text(2, 45, 12), "11:59     0    21");
  // At 23:59 the 12:10 weekend train is 11 minutes off. The weekday train at 12:20 must be
  // missing, as the day that begins is a Saturday; the footer right below, on row 4, proves it.
  EXPECT_EQ(f[0].text(3, 0, 5) + f[0].text(3, 45, 12), "12:10    11    41");
  EXPECT_EQ(f[0].text(4, 0, 15), "Departure board");
  EXPECT_EQ(f[1].text(0, 0, 53), "Weekends  Time Now: 12:00 AM  12-26-2026   Saturday  ");
  EXPECT_EQ(f[1].text(2, 0, 5) + f[1].text(2, 45, 12), "12:10    10    40");
  // Sunday is a weekend day as well, so the same train comes again after 1440 + 10 = 1450 minutes.
  EXPECT_EQ(f[1].text(3, 0, 5) + f[1].text(3, 45, 12), "12:10  1450  1480") << "Sunday's, the next day";
  EXPECT_EQ(f[1].text(4, 0, 15), "Departure board");
}

// The file is replaced during the second wait, still within 14:35. Frame 2, at 14:35:40, must
// therefore show the old heading and frame 3, at 14:36:00, the new one.
TEST(Board, AFileReplacedByRenameShowsAtTheNextMinute) {
  BoardRun b;
  b.run.host.at(at(14, 35, 20)).at(at(14, 35, 40)).at(at(14, 36, 0));
  b.run.host.onwait = [&] {
    if (b.run.host.waits == 2) b.replace("north.dat", {"Dep.  New timetable", train("14", "02:45", "03:15")});
  };
  EXPECT_EQ(b.board({"--board", "n"}), "");
  const auto& f = b.frames();
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[2].text(1, 0, 16), "Dep.  Northbound") << "read again only at the change of minute";
  EXPECT_EQ(f[3].text(1, 0, 19), "Dep.  New timetable");
  EXPECT_EQ(f[3].text(2, 0, 5) + f[3].text(2, 45, 12), "02:45     9    39");
  EXPECT_EQ(f[3].text(3, 0, 5), "02:45") << "the next day's";
}

// The file is spoiled at the first wait and put back at the third. Frames 1 and 2 must keep the
// old rows and carry the note; frame 3 must show the new rows with the note gone.
TEST(Board, AFileThatCannotBeReadKeepsTheLastGoodRowsAndSaysSo) {
  const struct {
    const char* what;
    void (*spoil)(const TempDir&);
  } cases[] = {
      {"removed", [](const TempDir& d) { std::filesystem::remove(d.file("north.dat")); }},
      {"a folder in its place",
       [](const TempDir& d) {
         std::filesystem::remove(d.file("north.dat"));
         std::filesystem::create_directory(d.file("north.dat"));
       }},
  };
  for (const auto& c : cases) {
    BoardRun b;
    b.run.host.at(at(14, 36, 0)).at(at(14, 37, 0)).at(at(14, 38, 0));
    b.run.host.onwait = [&] {
      if (b.run.host.waits == 1) c.spoil(b.dir);
      if (b.run.host.waits == 3) {
        // A rename cannot put a file over a folder, so the folder of the second case has to go
        // first. In the first case there is nothing to remove, and remove_all does not mind.
        std::filesystem::remove_all(b.dir.file("north.dat"));
        b.replace("north.dat", {"Dep.  New timetable", train("15", "03:30", "03:55")});
      }
    };
    EXPECT_EQ(b.board({"--board", "n"}), "") << c.what;
    const auto& f = b.frames();
    ASSERT_EQ(f.size(), 4u) << c.what;
    EXPECT_EQ(f[0].text(0, 65), "               ") << c.what;
    for (int i : {1, 2}) {
      EXPECT_EQ(f[i].text(0, 65), "File unreadable") << c.what << " " << i;
      // 0x70 is foreground 0 on background 7. The note's 15 characters from column 65 end exactly
      // at the row's end, column 79.
      EXPECT_TRUE(f[i].attrs(0, 65, 15, 0x70)) << c.what;
      EXPECT_EQ(f[i].text(1, 0, 16), "Dep.  Northbound") << c.what;
    }
    // The rows kept are still listed at the clock's time.
    EXPECT_EQ(f[2].text(2, 0, 5) + f[2].text(2, 45, 12), "02:50    13    43") << c.what;
    // The columns of the note must be blank again, not merely left undrawn.
    EXPECT_EQ(f[3].text(0, 65), "               ") << c.what;
    EXPECT_EQ(f[3].text(2, 0, 5), "03:30") << c.what;
  }
}

// No good rows exist to fall back on here, unlike when a file is lost during the run.
TEST(Board, AFileUnreadableFromTheStartShowsNoTrainsAndSaysSo) {
  BoardRun b;
  std::filesystem::remove(b.dir.file("north.dat"));
  EXPECT_EQ(b.board({"--board", "n"}), "");
  const Frame& f = b.frames().at(0);
  EXPECT_EQ(f.text(0, 65), "File unreadable");
  // Without a heading line row 1 is blank, and without trains the footer moves up to row 2.
  EXPECT_EQ(f.text(1), std::string(80, ' '));
  EXPECT_EQ(f.text(2, 0, 15), "Departure board") << "no trains, and not \"No more trains today\"";
}

// The keys are shown in the order given, not in the menu's, and a key may be in either case. With
// 5 seconds each the change falls at :05, :10 and :15, while :04 and :09 are still one second
// short of it; after the last key the first comes again.
TEST(Board, SeveralKeysInTurn) {
  BoardRun b;
  b.run.host.at(at(14, 35, 4)).at(at(14, 35, 5)).at(at(14, 35, 9)).at(at(14, 35, 10)).at(at(14, 35, 15));
  EXPECT_EQ(b.board({"--cycle", "5", "--board", "S,n"}), "");
  const auto& f = b.frames();
  ASSERT_EQ(f.size(), 6u);
  const std::vector<std::string> shown = {"Dep.  Southbound", "Dep.  Southbound", "Dep.  Northbound",
                                          "Dep.  Northbound", "Dep.  Southbound", "Dep.  Northbound"};
  const std::vector<std::string> which = {"1 of 2", "1 of 2", "2 of 2", "2 of 2", "1 of 2", "2 of 2"};
  for (std::size_t i = 0; i < f.size(); ++i) {
    EXPECT_EQ(f[i].text(1, 0, 16), shown[i]) << i;
    EXPECT_EQ(f[i].text(0, 74), which[i]) << i;
    EXPECT_EQ(f[i].text(0, 0, 27), "Weekdays  Time Now: 2:35 PM") << i;
  }
  // One train today and the same one tomorrow take rows 2 and 3, so the file's name is on row 5.
  EXPECT_EQ(f[0].text(5, 0, 30), "File:south.dat    - Southbound");
}

// Without --cycle the first timetable is still up after 9 seconds and gives way at 10.
TEST(Board, TenSecondsEachByDefault) {
  BoardRun b;
  b.run.host.at(at(14, 35, 9)).at(at(14, 35, 10));
  EXPECT_EQ(b.board({"--board", "n,s"}), "");
  ASSERT_EQ(b.frames().size(), 3u);
  EXPECT_EQ(b.frames()[1].text(0, 74), "1 of 2");
  EXPECT_EQ(b.frames()[2].text(0, 74), "2 of 2");
}

// An extended key is known by its scan code, which may equal a letter's character code: Insert has
// 82, the code of 'R', and redraws like it. Keys that would leave or move the viewer's screen,
// such as Esc or Up, must do nothing on a board.
TEST(Board, KeysChangeNothingButRWhichRedraws) {
  const struct {
    const char* what;
    HostKey k;
    bool redraws;
  } cases[] = {
      {"Esc", esc(), false},          {"Enter", enter(), false},     {"q", key('q'), false},
      {"space", key(' '), false},     {"Ctrl-C as a key", key(3), false}, {"Up", testing::up(), false},
      {"Down", testing::down(), false}, {"F1", scan(59), false},    {"H", key('H'), false},
      {"R", key('R'), true},          {"r", key('r'), true},         {"Insert, scan code 82", scan(82), true},
  };
  for (const auto& c : cases) {
    BoardRun b;
    b.run.host.atkey(at(14, 35, 10), c.k).at(at(14, 35, 20));
    EXPECT_EQ(b.board({"--board", "n"}), "") << c.what;
    const auto& f = b.frames();
    ASSERT_EQ(f.size(), 3u) << c.what;
    EXPECT_EQ(f[1].whole, c.redraws) << c.what;
    EXPECT_FALSE(f[2].whole) << c.what;
    EXPECT_EQ(f[2].beeps, 0) << c.what;
    // The key comes within the same minute, so even a whole redraw must give the same text.
    for (int r = 0; r < 25; ++r) EXPECT_EQ(f[1].text(r), f[0].text(r)) << c.what << " row " << r;
  }
}

// Of the 200 keys 100 are 'r', yet they give a single whole frame: the first screen, one redraw
// for the lot, and one frame for 14:35:01 make three.
TEST(Board, AFloodOfKeysDrawsOnce) {
  BoardRun b;
  std::vector<HostKey> keys;
  for (int i = 0; i < 200; ++i) keys.push_back(key(i % 2 == 0 ? 'r' : 'x'));
  b.run.host.spinLimit = 1000;
  b.run.host.press(keys).at(at(14, 35, 1));
  EXPECT_EQ(b.board({"--board", "n"}), "");
  ASSERT_EQ(b.frames().size(), 3u);
  EXPECT_TRUE(b.frames()[1].whole);
  EXPECT_FALSE(b.frames()[2].whole);
}

TEST(Board, LeftAloneForHalfAnHourItGoesOnAndHealsEveryMinute) {
  BoardRun b;
  b.run.host.frameLimit = 0;
  for (int s = 10; s <= 30 * 60; s += 10) b.run.host.at(at(14, 35, 0) + s * 1000000LL);
  EXPECT_EQ(b.board({"--board", "n"}), "");
  const auto& f = b.frames();
  // Thirty minutes in steps of 10 seconds are 180 times, and the first screen makes 181.
  ASSERT_EQ(f.size(), 181u) << "it waits on, once a step, until the script ends";
  int whole = 0;
  for (const Frame& frame : f) whole += frame.whole ? 1 : 0;
  EXPECT_EQ(whole, 31) << "the first screen and one a minute";
  const Frame& last = f.back();
  EXPECT_EQ(last.text(0, 20, 7), "3:05 PM");
  EXPECT_EQ(last.text(2, 0, 5) + last.text(2, 45, 12), "03:20    15    45");
}

// A complaint must come before anything is drawn, hence the check for no frames. The limits are
// tried just outside: 13 keys where 12 are allowed, 2 seconds where 3 is the least. A key of
// blanks counts as empty.
TEST(Board, StartUpComplaintsAreOneLineAndNothingIsShown) {
  const struct {
    std::vector<std::string> args;
    std::string complaint;
  } cases[] = {
      {{"--board", "x"}, "--board: no entry of the menu file 'menu.dat' has the key 'x'"},
      {{"--board", "n,zz"}, "--board: no entry of the menu file 'menu.dat' has the key 'zz'"},
      {{"--board", "n,,s"}, "--board: an empty key in 'n,,s'"},
      {{"--board", "n, "}, "--board: an empty key in 'n, '"},
      {{"--board", "n", "other.dat"}, "cannot open the menu file 'other.dat': No such file or directory"},
      {{"--board", "n,s,n,s,n,s,n,s,n,s,n,s,n"}, "--board takes at most 12 keys"},
      {{"--board", "n", "--cycle", "2"},
       "--cycle takes the seconds each timetable is shown, 3 to 3600 (quaywise --help lists the options)"},
  };
  for (const auto& c : cases) {
    BoardRun b;
    EXPECT_EQ(b.board(c.args), c.complaint);
    EXPECT_TRUE(b.frames().empty());
  }
}

// Blanks around a key are dropped and its case does not matter. No times are scripted, so the one
// frame shows the first key's timetable.
TEST(Board, KeysAsOnTheMenuInAnyCase) {
  for (const std::string keys : {"N", "n", " n ", "s,N"}) {
    BoardRun b;
    EXPECT_EQ(b.board({"--board", keys}), "") << keys;
    ASSERT_EQ(b.frames().size(), 1u);
    EXPECT_EQ(b.frames()[0].text(1, 0, 16), keys == "s,N" ? "Dep.  Southbound" : "Dep.  Northbound") << keys;
  }
}

// The widest case of the status row: a two-digit hour, the longest day name, the note and "12 of
// 12" come to 80 characters together. The note then starts at column 55 instead of 65 to leave
// room for the count.
TEST(Board, TheNoteAndTheCountTogetherFitTheStatusRow) {
  BoardRun b({heading, train("14", "02:36", "03:06")});
  b.run.host.setdate(2026, 12, 23);
  b.run.host.now.microsOfDay = at(12, 30, 0);
  // Eleven steps of 3 seconds lead from the first key to the twelfth, which is north.dat again,
  // removed since the first wait.
  for (int i = 0; i < 11; ++i) b.run.host.at(at(12, 30, 3 * (i + 1)));
  b.run.host.onwait = [&] {
    if (b.run.host.waits == 1) std::filesystem::remove(b.dir.file("north.dat"));
  };
  EXPECT_EQ(b.board({"--cycle", "3", "--board", "n,s,s,s,s,s,s,s,s,s,s,n"}), "");
  const Frame& f = b.frames().back();
  EXPECT_EQ(f.text(0), "Weekdays  Time Now: 12:30 PM  12-23-2026   Wednesday   File unreadable  12 of 12");
}

}  // namespace
}  // namespace quaywise
