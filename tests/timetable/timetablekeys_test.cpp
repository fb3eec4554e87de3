/*
 * Runs the whole program on scripted keys and clock readings, then checks the frames kept at its
 * waits. Frame 0 is the menu and frame 1 the timetable that 'n' or 'h' opens; from there each step
 * leads to one more frame, unless it ends the program. The tests follow the viewed hour,
 * redrawing, the way back to the menu and the idle time-outs. Scripts that return to the menu
 * finish with Esc, which ends the program there.
 */
#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "support/scripted_host.h"
#include "timetable/timetable.h"

namespace quaywise {
namespace {

using testing::crlf;
using testing::down;
using testing::enter;
using testing::esc;
using testing::Frame;
using testing::hms;
using testing::key;
using testing::ProgramRun;
using testing::scan;
using testing::TempDir;
using testing::tickmoment;
using testing::up;

// Minutes are dropped in both directions: from 07:15:40 Up gives 06:00 and Down 08:00. 24:00 is an
// hour of its own between 23:00 and 00:00, so a full round takes 25 steps.
TEST(ViewedHour, UpAndDownMoveByWholeHoursThroughTwentyFour) {
  const std::vector<std::tuple<std::string, int, std::string>> cases = {
      {"00:35:10", -1, "24:00:00"}, {"24:00:00", -1, "23:00:00"}, {"23:10:00", 1, "24:00:00"},
      {"24:00:00", 1, "00:00:00"},  {"07:15:40", -1, "06:00:00"}, {"07:15:40", 1, "08:00:00"},
      {"08:59:59", 1, "09:00:00"},  {"10:00:00", -1, "09:00:00"}, {"09:41:22", 1, "10:00:00"},
  };
  for (const auto& [from, step, want] : cases) EXPECT_EQ(movedhour(ShortText(from), step).str(), want) << from;
}

// A menu of one timetable, north.dat, chosen with 'n'.
class TimetableRun {
 public:
  // The program's own path is set inside dir, so it finds the menu and north.dat there and not in
  // the directory of the test run.
  explicit TimetableRun(const std::vector<std::string>& rows) {
    dir.write("menu.dat", crlf({"Rail", "Description                 Datafile    Key",
                                testing::entry("Northbound", "north.dat", "n")}));
    dir.write("north.dat", crlf(rows));
    run.host.path = dir.file("quaywise");
  }
  // dir comes first so that it outlives run, which restores the working directory when it is
  // destroyed.
  TempDir dir;
  ProgramRun run;
};

// Hours 13, 15 and 16: all three trains are listed at 14:35, and each later viewed hour can drop
// some from the top.
const std::vector<std::string> rows = {
    "Dep.  Northbound",
    "d1303:15 Northbound local  03:52 Platform 2     ",
    "d1503:45 Northbound local  04:20 Platform 2     ",
    "d1604:15 Northbound local  04:50 Platform 2     ",
};

TEST(TimetableKeys, TheFooterFollowsTheLastTrain) {
  TimetableRun t(rows);
  t.run.host.press(key('n')).press(enter()).press(esc());
  EXPECT_EQ(t.run.run(), 0);
  // The three trains take rows 2 to 4, which puts the footer in rows 5 and 6.
  const Frame& f = t.run.host.frames[1];
  EXPECT_EQ(f.text(0, 0, 28), "Weekdays  Time Now: 2:35 PM ");
  EXPECT_EQ(f.text(5), "Press [ENTER] to exit, [R] to redraw, Crsr UP/DOWN Change Time." + std::string(17, ' '));
  EXPECT_TRUE(f.attrs(5, 0, 63, 0x70));
  EXPECT_EQ(f.attr(5, 63), 0x07);
  EXPECT_EQ(f.text(6), "File:north.dat    - Northbound" + std::string(50, ' '));
  EXPECT_TRUE(f.attrs(6, 0, 80, 0x07));
  EXPECT_EQ(f.screen.row, 6);
  EXPECT_EQ(f.screen.col, 48);
}

struct KeyCase {
  const char* what;
  HostKey k;
  bool redraws;
};

TEST(TimetableKeys, RRedrawsAndEveryOtherKeyGoesBackToTheMenu) {
  // Characters and scan codes are told apart for the arrows: a typed 'H' or 'P' does not move the
  // hour. For redrawing they are not, so scan codes 82 and 114, the values of 'R' and 'r', work
  // like the letters.
  const std::vector<KeyCase> cases = {
      {"R", key('R'), true},          {"r", key('r'), true},           {"scan code 82", scan(82), true},
      {"scan code 114", scan(114), true}, {"Enter", enter(), false},   {"Esc", esc(), false},
      {"space", key(' '), false},     {"H is not Up", key('H'), false}, {"P is not Down", key('P'), false},
      {"Left", scan(75), false},      {"F1", scan(59), false},
  };
  for (const auto& c : cases) {
    TimetableRun t(rows);
    // The clock moves on; a redraw keeps the viewed time.
    t.run.host.press(key('n')).atkey(hms(14, 37, 0), c.k).press(esc()).press(esc());
    const int status = t.run.run();
    if (c.redraws) {
      ASSERT_EQ(t.run.host.frames.size(), 4u) << c.what;
      EXPECT_EQ(status, 0);
      const Frame& f = t.run.host.frames[2];
      EXPECT_EQ(f.text(0, 20, 7), "2:35 PM") << c.what;
      for (int r = 1; r < 25; ++r) EXPECT_EQ(f.text(r), t.run.host.frames[1].text(r)) << c.what;
    } else {
      ASSERT_EQ(t.run.host.frames.size(), 3u) << c.what;
      EXPECT_EQ(t.run.host.frames[2].text(17, 5, 31), "Select a Train Schedule to View") << c.what;
    }
  }
}

TEST(TimetableKeys, UpAndDownChangeTheViewedHour) {
  TimetableRun t(rows);
  t.run.host.press(key('n')).press(down()).press(down()).press(up()).press(up()).press(up()).press(enter()).press(esc());
  t.run.run();
  const auto& frames = t.run.host.frames;
  const std::vector<std::string> shown = {"2:35 PM", "3:00 PM", "4:00 PM", "3:00 PM", "2:00 PM", "1:00 PM"};
  // Frame 0 is the menu, hence the shift by one.
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(frames[i + 1].text(0, 20, 7), shown[i]) << i;
  // 15:00: the trains of hour 14 and later; 16:00 only those of 15 and later.
  EXPECT_EQ(frames[2].text(2, 0, 5), "03:45");
  EXPECT_EQ(frames[3].text(2, 0, 5), "03:45");
  // At 16:00 the 03:45 has left and shows ** for its minutes, while 04:20 is 20 minutes away.
  EXPECT_EQ(frames[3].text(2, 45, 12), "    **    20");
  EXPECT_EQ(frames[5].text(2, 0, 5), "03:15");
}

struct IdleCase {
  std::int64_t drawTick;
  std::int64_t idleTick;
  int refreshCount;
};

TEST(TimetableKeys, AnIdleScreenIsRedrawnAfterMoreThan1080Ticks) {
  // 2080 - 1000 is exactly 1080 and not enough; one tick more redraws. Past 32768 a reading runs
  // backwards as 65536 minus the tick: 33581 reads as 31955, only 545 from 32500. 34116 reads as
  // 31420, 1080 away, and 34117 as 31419, 1081 away.
  const std::vector<IdleCase> cases = {
      {1000, 2080, 1},
      {1000, 2081, 2},
      {32500, 33581, 1},  // the folded readings approach each other
      {32500, 34116, 1},
      {32500, 34117, 2},
  };
  for (const auto& c : cases) {
    TimetableRun t(rows);
    // Set before the run, so that the timetable is first drawn at this tick.
    t.run.host.now.microsOfDay = tickmoment(c.drawTick);
    t.run.host.press(key('n')).at(tickmoment(c.idleTick)).press(enter()).press(esc());
    EXPECT_EQ(t.run.run(), 0);
    EXPECT_EQ(t.run.state.timetable.refreshCount, c.refreshCount) << c.drawTick << " " << c.idleTick;
  }
}

TEST(TimetableKeys, LeftAloneTheScreenIsRedrawnFiveTimesThenTheProgramEnds) {
  TimetableRun t(rows);
  t.run.host.press(key('n'));
  // At about 18.2 ticks a second, 30 s is some 546 ticks and 60 s some 1092, just over the limit.
  // The script goes on past 360 s, so that the program's own end stops the run and not the end of
  // the script.
  for (int s = 30; s <= 600; s += 30) t.run.host.at(hms(14, 35, 0) + s * 1000000LL);
  EXPECT_EQ(t.run.run(), 0);
  // Steps of 30 s: a time-out every other step, the sixth at 360 s.
  EXPECT_EQ(t.run.host.waits, 1 + 12);
  ASSERT_TRUE(t.run.host.lastScreen);
  EXPECT_EQ(t.run.host.lastScreen->text(0, 0, 8), "Weekdays");
  EXPECT_TRUE(t.run.snapshot().blank());
}

TEST(TimetableKeys, RDoesNotGiveBackTheIdleTimeOuts) {
  TimetableRun t(rows);
  t.run.host.press(key('n'));
  for (int s = 30; s <= 600; s += 30) {
    t.run.host.at(hms(14, 35, 0) + s * 1000000LL);
    // R takes a wait of its own without moving the clock. It starts the minute anew, so the next
    // time-out comes at 210 s and not at 180 s, but the two already used stay counted.
    if (s == 150) t.run.host.press(key('r'));
  }
  EXPECT_EQ(t.run.run(), 0);
  // Time-outs at 60 and 120 s, R at 150 s, then at 210, 270, 330 and 390 s.
  EXPECT_EQ(t.run.host.waits, 1 + 13 + 1);
}

TEST(TimetableKeys, EachVisitStartsAtTheTimeOfDayWithAFreshBudget) {
  TimetableRun t(rows);
  // Both clock steps lie 65 s after the drawing before them, so each causes a time-out. Frame 4 is
  // the second of these redraws and still shows the hour chosen with Down.
  t.run.host.press(key('n')).press(down()).at(hms(14, 36, 5)).at(hms(14, 37, 10)).press(enter());
  t.run.host.atkey(hms(14, 38, 0), key('n')).press(enter()).press(esc());
  EXPECT_EQ(t.run.run(), 0);
  const auto& frames = t.run.host.frames;
  EXPECT_EQ(frames[4].text(0, 20, 7), "3:00 PM");
  EXPECT_EQ(frames[6].text(0, 20, 7), "2:38 PM");
  // The second visit has drawn once; the two time-outs of the first are not carried over.
  EXPECT_EQ(t.run.state.timetable.refreshCount, 1);
}

TEST(TimetableKeys, TheTypicalUse) {
  TempDir dir;
  dir.write("menu.dat", crlf(testing::examplemenu()));
  std::vector<std::string> lines = {"Dep.  Harbour Line inbound"};
  // Two trains an hour from 5 to 23 make 38, more than one screen lists. At 14:35 the first is of
  // hour 13, and fourteen trains reach up to 07:35 in the evening, in row 15.
  for (int h = 5; h <= 23; ++h)
    for (int m : {5, 35}) {
      char line[64];
      // Times are written on the 12-hour clock, while the row's leading hour stays on 24. m + 20
      // gives 25 or 55, so the arrival never runs into the next hour.
      const int dial = h > 12 ? h - 12 : h;
      std::snprintf(line, sizeof line, "d%02d%02d:%02d Harbour local     %02d:%02d Platform 1     ", h, dial, m,
                    dial, m + 20);
      lines.push_back(line);
    }
  dir.write("harbin.dat", crlf(lines));
  ProgramRun run;
  run.host.path = dir.file("quaywise");
  run.host.press(key('h')).press(down()).press(enter()).press(esc());
  EXPECT_EQ(run.run(), 0);
  const auto& frames = run.host.frames;
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[1].text(0, 0, 52), "Weekdays  Time Now: 2:35 PM  12-21-2026   Monday    ");
  EXPECT_EQ(frames[1].text(2, 0, 5), "01:05");
  EXPECT_EQ(frames[1].text(15, 0, 5), "07:35");
  EXPECT_EQ(frames[1].text(16, 0, 13), "Press [ENTER]");
  EXPECT_EQ(frames[1].text(5, 0, 5), "02:35");
  // The 02:35 is due at this very minute; a wait of 0 shows as ** just like a train that has left.
  EXPECT_EQ(frames[1].text(5, 45, 12), "    **    20") << frames[1].text(5);
  EXPECT_EQ(frames[2].text(0, 20, 7), "3:00 PM");
  EXPECT_EQ(frames[2].text(2, 0, 5), "02:05");
  EXPECT_EQ(frames[3].text(4, 15, 23), " H Harbour Line inbound");
  EXPECT_TRUE(run.snapshot().blank());
}

}  // namespace
}  // namespace quaywise
