/*
 * Drives the program with scripted keys and clock steps and checks which entry the menu picks,
 * where its bar stands and when it gives up waiting. A test queues its steps on a MenuRun first,
 * then calls run, and afterwards reads the frames kept at the waits. Where a timetable is not
 * written to the directory, choosing it ends on the error screen, whose file name tells the entry.
 * Entry n is drawn in row 3 + n, so row 4 is entry 1.
 */
#include <gtest/gtest.h>

#include "menu/menu.h"
#include "support/fixtures.h"
#include "support/scripted_host.h"

namespace quaywise {
namespace {

using testing::crlf;
using testing::down;
using testing::enter;
using testing::entry;
using testing::esc;
using testing::Frame;
using testing::key;
using testing::ProgramRun;
using testing::scan;
using testing::TempDir;
using testing::tickmoment;
using testing::up;

const std::string header = "Description                 Datafile    Key";

// The constructor writes menu.dat and points the host's path beside it; timetables can still be
// added through dir before the program runs. run is declared after dir and so is destroyed before
// it.
class MenuRun {
 public:
  explicit MenuRun(const std::vector<std::string>& lines) {
    dir.write("menu.dat", crlf(lines));
    run.host.path = dir.file("quaywise");
  }
  TempDir dir;
  ProgramRun run;
};

// Where a text stands on a screen; {-1, -1} when nowhere.
std::pair<int, int> find(const Frame& f, const std::string& text) {
  for (int r = 0; r < 25; ++r) {
    const auto c = f.text(r).find(text);
    if (c != std::string::npos) return {r, static_cast<int>(c)};
  }
  return {-1, -1};
}

// The rows of the entries drawn as the bar.
std::vector<int> barrows(const Frame& f) {
  // Column 15 is the first cell of an entry's line, and colour 70h there marks the bar. More than
  // one row can come back.
  std::vector<int> rows;
  for (int r = 0; r < 25; ++r)
    if (f.attr(r, 15) == 0x70) rows.push_back(r);
  return rows;
}

// The file name on the error screen of a timetable that cannot be opened,
// which tells which entry was chosen.
std::string chosenfile(const Frame& f) {
  // The prefix is 31 characters long, so the result is the other 49 of the row, blanks included;
  // this is why expected names are padded to 80 - 31.
  const std::string prefix = "HRMPH!...  couldn't open file: ";
  for (int r = 0; r < 25; ++r)
    if (f.text(r, 0, static_cast<int>(prefix.size())) == prefix) return f.text(r, static_cast<int>(prefix.size()));
  return "<none>";
}

TEST(Selection, ArrowsStepOverOneGapAndWrap) {
  MenuRun m(testing::examplemenu());
  m.run.host.press(down()).press(down()).press(down()).press(up()).press(up()).press(up()).press(esc());
  EXPECT_EQ(m.run.run(), 0);
  // Entry 3 has no key, so Down goes from row 5 to row 7, then wraps to row 4, and Up takes the
  // same way back. One frame precedes the first move, hence seven for six moves.
  const std::vector<int> want = {4, 5, 7, 4, 7, 5, 4};
  ASSERT_EQ(m.run.host.frames.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(barrows(m.run.host.frames[i]), std::vector<int>{want[i]}) << "after move " << i;
  }
  // The three rewritten lines keep their text.
  const Frame& f = m.run.host.frames[2];
  EXPECT_EQ(f.text(7, 15, 19), " A1 Airport shuttle");
  EXPECT_EQ(f.text(5, 15, 24), " O Harbour Line outbound");
  EXPECT_EQ(f.text(6, 2, 60), std::string(60, ' '));
  EXPECT_EQ(m.run.host.frames.back().beeps, 0);
}

TEST(Selection, TwoAdjacentGapsLeaveTheBarOnTheSecond) {
  MenuRun m({"T", header, entry("one", "1.dat", "a"), entry("two", "2.dat", "b"), "", entry("Closed line", "", ""),
             entry("five", "5.dat", "e")});
  // Entries 3 and 4 have no key. A move that lands on a gap goes one step further and stops there:
  // from entry 2 past 3 to 4, in row 7.
  m.run.host.press(down()).press(down()).press(down()).press(esc());
  m.run.run();
  const auto& frames = m.run.host.frames;
  EXPECT_EQ(barrows(frames[1]), std::vector<int>{5});
  EXPECT_EQ(barrows(frames[2]), std::vector<int>{7});
  EXPECT_EQ(frames[2].text(7, 15, 13), "  Closed line");
  // The bar left on the gap row is not a neighbour of the new one and stays.
  EXPECT_EQ(barrows(frames[3]), (std::vector<int>{7, 8}));
}

TEST(Selection, ASingleEntryStaysSelected) {
  MenuRun m({"T", header, entry("only", "o.dat", "o")});
  m.run.host.press(down()).press(up()).press(esc());
  m.run.run();
  for (const auto& f : m.run.host.frames) EXPECT_EQ(barrows(f), std::vector<int>{4});
}

struct ChoiceCase {
  const char* what;
  std::vector<HostKey> keys;
  std::string file;
};

TEST(Selection, KeysChooseByTheirLetterAndTheHighestEntryWins) {
  const std::vector<std::string> lines = {
      "T",
      header,
      entry("Harbour", "h.dat", "h"),
      entry("Port", "p.dat", "P"),
      entry("Kings", "k.dat", "k"),
      entry("Regal", "r.dat", "r"),
      entry("Twin one", "t1.dat", "t"),
      entry("Twin two", "t2.dat", "t"),
      entry("Two keys", "ab.dat", "AB"),
  };
  // Left and Insert have scan codes 75 and 82, the ASCII codes of K and R, and are taken as those
  // letters. Down has 80, the code of P, yet it moves the bar, and a typed p chooses Port. Enter
  // looks up the key of the bar's entry, not its number, so Enter on Twin one gives t2.dat, the
  // higher row with that key.
  const std::vector<ChoiceCase> cases = {
      {"a letter", {key('h')}, "h.dat       "},
      {"its capital", {key('H')}, "h.dat       "},
      {"P is not Down", {key('p')}, "p.dat       "},
      {"Left is K", {scan(75)}, "k.dat       "},
      {"Insert is R", {scan(82)}, "r.dat       "},
      {"Enter on the bar", {down(), enter()}, "p.dat       "},
      {"duplicates: the higher", {key('t')}, "t2.dat      "},
      {"Enter on the lower duplicate", {down(), down(), down(), down(), enter()}, "t2.dat      "},
      {"a key of two letters by Enter", {up(), enter()}, "ab.dat      "},
  };
  for (const auto& c : cases) {
    MenuRun m(lines);
    for (const auto& k : c.keys) m.run.host.press(k);
    m.run.host.press(enter());
    EXPECT_EQ(m.run.run(), 0) << c.what;
    EXPECT_EQ(chosenfile(m.run.host.frames.back()), c.file + std::string(80 - 31 - c.file.size(), ' ')) << c.what;
  }
}

TEST(Selection, AKeyThatMatchesNothingOnlyBeeps) {
  MenuRun m(testing::examplemenu());
  m.run.host.press(down()).press(key('a')).press(key('x')).press(esc());
  m.run.run();
  const auto& frames = m.run.host.frames;
  ASSERT_EQ(frames.size(), 4u);
  // beeps is a running total. The key A1 has two characters, so a typed a does not match it.
  EXPECT_EQ(frames[2].beeps, 1);
  EXPECT_EQ(frames[3].beeps, 2);
  EXPECT_EQ(barrows(frames[3]), std::vector<int>{5});
  for (int r = 1; r < 25; ++r) EXPECT_EQ(frames[3].text(r), frames[1].text(r)) << r;
}

TEST(Selection, EnterOnAGapChoosesEntryTwenty) {
  MenuRun m({"T", header, entry("no key", "gap.dat", ""), entry("two", "2.dat", "b")});
  m.run.host.press(enter()).press(enter());
  EXPECT_EQ(m.run.run(), 0);
  // The bar starts on entry 1 even without a key. That empty key also fits the unused rows, and
  // the highest of them has no file name, so the error screen shows 49 blanks and not gap.dat.
  EXPECT_EQ(chosenfile(m.run.host.frames.back()), std::string(80 - 31, ' '));
}

TEST(Selection, TheChoiceClearsTheScreenAndHandsOnTheEntry) {
  MenuRun m(testing::examplemenu());
  m.run.host.press(key('o')).press(enter());
  m.run.run();
  const Frame& f = m.run.host.frames.back();
  // The error screen of the missing timetable starts at row 12, column 34 of
  // a cleared screen.
  for (int r = 0; r < 17; ++r) EXPECT_EQ(f.text(r), std::string(80, ' ')) << r;
  EXPECT_EQ(f.text(17, 0, 7), "ERROR: ");
  EXPECT_EQ(f.beeps, 1);
  // The choice keeps the column padding: 12 characters of file name, 28 of title.
  EXPECT_EQ(m.run.state.selection.timetableFile.str(), "harbout.dat ");
  EXPECT_EQ(m.run.state.selection.timetableTitle.str(), "Harbour Line outbound       ");
}

struct TypedAheadCase {
  std::string what;
  std::vector<HostKey> beforeStart;
  // Each step's keys arrive together, before the program's next wait.
  std::vector<std::vector<HostKey>> steps;
  // What the program shows at the wait after the last step.
  std::string shown;
  int beeps;
};

// The timetable on screen ("File:v.dat"), or "menu".
std::string screenof(const Frame& f) {
  for (int r = 0; r < 25; ++r)
    if (f.text(r, 0, 5) == "File:") return f.text(r, 0, 10);
  return find(f, "Select a Train Schedule to View").first != -1 ? "menu" : "?";
}

TEST(Selection, EveryKeyTypedAheadIsActedOnInOrderAcrossScreens) {
  // On a timetable x leads back to the menu, where the next key is acted on. r does not lead back:
  // if it did, x would reach the menu and beep.
  const std::vector<TypedAheadCase> cases = {
      {"a key typed before start-up", {key('v')}, {}, "File:v.dat", 0},
      {"x and v on a timetable", {}, {{key('v')}, {key('x'), key('v')}}, "File:v.dat", 0},
      {"v h w on the menu", {}, {{key('v'), key('h'), key('w')}}, "File:w.dat", 0},
      {"a key that shows nothing, then v, on a timetable", {}, {{key('v')}, {scan(252), key('v')}}, "File:v.dat", 0},
      {"a key that chooses nothing after a timetable", {}, {{key('w')}, {key('x'), key('q')}}, "menu", 1},
      {"Down and Enter after a timetable", {}, {{key('v')}, {key('x'), down(), enter()}}, "File:w.dat", 0},
      {"R and another key", {}, {{key('v')}, {key('r'), key('x')}}, "menu", 0},
  };
  for (const auto& c : cases) {
    MenuRun m({"T", header, entry("Valley", "v.dat", "v"), entry("Wharf", "w.dat", "w")});
    m.dir.write("v.dat", crlf({"Heading"}));
    m.dir.write("w.dat", crlf({"Heading"}));
    m.run.host.queue.assign(c.beforeStart.begin(), c.beforeStart.end());
    for (const auto& keys : c.steps) m.run.host.press(keys);
    // No step here ends the program, so it stops when it waits with the script used up. That last
    // wait gives one frame more than there are steps.
    EXPECT_THROW(m.run.run(), testing::ScriptEnded) << c.what;
    const auto& frames = m.run.host.frames;
    ASSERT_EQ(frames.size(), c.steps.size() + 1) << c.what;
    EXPECT_EQ(screenof(frames.back()), c.shown) << c.what;
    EXPECT_EQ(frames.back().beeps, c.beeps) << c.what;
  }
}

struct TimeoutCase {
  std::int64_t start;
  std::int64_t last;  // the last tick at which the menu still runs
  std::int64_t end;   // the first tick at which it times out
  std::pair<int, int> where;  // parked cursor, or just after a redrawn clock
};

TEST(Selection, TheMenuTimesOutCountedFromStartUp) {
  // From tick 1000 the limit comes 5320 ticks later. From 30000 it comes at 40856, which as a
  // signed 16-bit number is -24680, and 24680 is 5320 below 30000. Tick 6320 falls in the same
  // second as 6319, so the cursor is still parked; 40856 falls in a new second, so the message
  // follows the redrawn clock.
  const std::vector<TimeoutCase> cases = {
      {1000, 6319, 6320, {17, 63}},
      {30000, 65536 - 24681, 65536 - 24680, {0, 65}},
  };
  for (const auto& c : cases) {
    MenuRun m(testing::examplemenu());
    m.run.host.now.microsOfDay = tickmoment(c.start);
    m.run.host.at(tickmoment(c.start + 100)).at(tickmoment(c.last)).at(tickmoment(c.end));
    EXPECT_EQ(m.run.run(), 0) << c.start;
    EXPECT_EQ(m.run.host.frames.size(), 3u) << c.start;
    ASSERT_TRUE(m.run.host.lastScreen);
    EXPECT_EQ(find(*m.run.host.lastScreen, "Menu Timeout"), c.where) << c.start;
    EXPECT_TRUE(m.run.snapshot().blank());
  }
}

TEST(Selection, TheTimeOutFollowsTheClockWhenItWasJustRedrawn) {
  MenuRun m(testing::examplemenu());
  m.run.host.now.microsOfDay = tickmoment(1000);
  // 00:05:46, then tick 6320 in the next second.
  m.run.host.at(testing::hms(0, 5, 46)).at(tickmoment(6320));
  m.run.run();
  ASSERT_TRUE(m.run.host.lastScreen);
  EXPECT_EQ(m.run.host.lastScreen->text(0, 41, 36), "  Time Now: 12:05:47 AM Menu Timeout");
}

TEST(Selection, AMenuDrawnAgainLateEndsAtItsFirstIdlePass) {
  MenuRun m(testing::examplemenu());
  m.dir.write("harbin.dat", crlf({"Heading"}));
  m.run.host.now.microsOfDay = tickmoment(1000);
  // Counted from tick 1000 the time ran out at 6320, while the timetable was up. Enter at 6460
  // brings the menu back, and it times out before another wait, so there are two frames.
  m.run.host.atkey(tickmoment(2000), key('h')).atkey(tickmoment(6460), enter());
  EXPECT_EQ(m.run.run(), 0);
  ASSERT_EQ(m.run.host.frames.size(), 2u);
  ASSERT_TRUE(m.run.host.lastScreen);
  const Frame& f = *m.run.host.lastScreen;
  EXPECT_EQ(f.text(4, 15, 23), " H Harbour Line inbound");
  EXPECT_EQ(barrows(f), std::vector<int>{4});
  EXPECT_NE(find(f, "Menu Timeout").first, -1);
}

}  // namespace
}  // namespace quaywise
