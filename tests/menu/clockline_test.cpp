/*
 * Checks the clock on the top row of the screen: its text for hours around midnight and noon, then
 * the cells, colours and cursor that drawing leaves behind. Each drawing test passes one previous
 * text to all its calls, so a later call can be held against what an earlier one drew. The host's
 * time is set by hand between calls.
 */
#include <gtest/gtest.h>

#include "menu/clockline.h"
#include "console/console.h"
#include "support/scripted_host.h"

namespace quaywise {
namespace {

using testing::hms;
using testing::ProgramRun;

TEST(ClockLine, ClocktextForEveryKindOfHour) {
  // The hour has no leading zero and the text ends in a blank, so it is 11 or 12 characters long:
  // 13:05:09 gives 11, 00:59:59 gives 12.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"00:00:00", "12:00:00 AM "}, {"00:59:59", "12:59:59 AM "}, {"07:05:09", "7:05:09 AM "},
      {"09:59:59", "9:59:59 AM "},  {"10:00:00", "10:00:00 AM "}, {"11:59:59", "11:59:59 AM "},
      {"12:00:00", "12:00:00 PM "}, {"12:45:10", "12:45:10 PM "}, {"13:05:09", "1:05:09 PM "},
      {"21:30:00", "9:30:00 PM "},  {"22:00:01", "10:00:01 PM "}, {"23:59:59", "11:59:59 PM "},
  };
  for (const auto& [t, want] : cases) EXPECT_EQ(clocktext(ShortText(t)).str(), want) << t;
}

TEST(ClockLine, DrawsOnlyWhenTheSecondChanges) {
  ProgramRun run;
  Console& console = run.console();
  ShortText previous;
  run.host.now.microsOfDay = hms(9, 59, 59);
  setcolor(console, 7, 0);
  clockline(run.host, console, previous);
  auto f = run.snapshot();
  EXPECT_EQ(f.text(0, 41, 24), "  Time Now: 9:59:59 AM  ");
  EXPECT_TRUE(f.attrs(0, 41, 12, 0x07));
  // The label takes columns 41 to 52 and the 11 characters of the time columns 53 to 63. Column 64
  // keeps the colour set before the call, and the cursor stops there.
  EXPECT_TRUE(f.attrs(0, 53, 11, 0x70));
  EXPECT_EQ(f.attr(0, 64), 0x07);
  EXPECT_EQ(console.row, 0);
  EXPECT_EQ(console.col, 64);
  EXPECT_EQ(console.attr, 0x07);

  // The same second again: nothing drawn, the cursor parked.
  locate(console, 0, 0);
  printtext(console, "x");
  run.host.now.microsOfDay = hms(9, 59, 59, 900000);
  clockline(run.host, console, previous);
  EXPECT_EQ(console.row, 17);
  EXPECT_EQ(console.col, 63);
  EXPECT_EQ(run.snapshot().text(0, 41, 24), "  Time Now: 9:59:59 AM  ");

  run.host.now.microsOfDay = hms(10, 0, 0);
  clockline(run.host, console, previous);
  EXPECT_EQ(run.snapshot().text(0, 53, 12), "10:00:00 AM ");
  // 10:00:00 AM is one character longer with its blank, so the cursor ends one column further on.
  EXPECT_EQ(console.col, 65);
}

TEST(ClockLine, AShorterValueLeavesTheLastCellAsItWas) {
  ProgramRun run;
  Console& console = run.console();
  ShortText previous;
  run.host.now.microsOfDay = hms(12, 59, 59);
  clockline(run.host, console, previous);
  // The time before this filled columns 53 to 64; the new one covers only 53 to 63.
  run.host.now.microsOfDay = hms(13, 0, 0);
  clockline(run.host, console, previous);
  const auto f = run.snapshot();
  EXPECT_EQ(f.text(0, 53, 12), "1:00:00 PM  ");
  EXPECT_EQ(f.attr(0, 64), 0x70) << "the stale blank of the longer value";
}

}  // namespace
}  // namespace quaywise
