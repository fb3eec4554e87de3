/*
 * Checks the tick count, the time and date texts and the joined command line, setting a scripted
 * clock by hand so that the results do not depend on the real time.
 */
#include <gtest/gtest.h>

#include "console/system.h"
#include "support/scripted_host.h"

namespace quaywise {
namespace {

using testing::hms;
using testing::ProgramRun;

TEST(System, TickcountFollowsTheTimeOfDay) {
  ProgramRun run;
  // The count wraps as a signed 16-bit number: at 00:30 a raw 32771 reads as 32771 - 65536 =
  // -32765, and by 01:00:05 it has passed 65536 and stands at 98.
  const std::vector<std::pair<std::int64_t, int>> cases = {
      {hms(0, 0, 0), 0},           {hms(0, 30, 0), -32765}, {hms(1, 0, 5), 98},
      {hms(0, 0, 1), 18},          {hms(12, 0, 0), 88},
      {testing::tickmoment(1000), 1000},
      {testing::tickmoment(1000) - 1, 999},
  };
  for (const auto& [micros, want] : cases) {
    run.host.now.microsOfDay = micros;
    EXPECT_EQ(tickcount(run.host), want) << micros;
  }
}

TEST(System, TimeAndDateTexts) {
  ProgramRun run;
  // The last microsecond of the second: the text cuts the fraction off, where rounding would give
  // 13:04:01.
  run.host.now.microsOfDay = hms(13, 4, 0, 999999);
  EXPECT_EQ(timetext(run.host).str(), "13:04:00");
  run.host.now.microsOfDay = hms(0, 0, 0);
  EXPECT_EQ(timetext(run.host).str(), "00:00:00");
  run.host.now.microsOfDay = hms(7, 5, 9);
  EXPECT_EQ(timetext(run.host).str(), "07:05:09");
  run.host.setdate(1998, 3, 7);
  EXPECT_EQ(datetext(run.host).str(), "03-07-1998");
  EXPECT_EQ(std::chrono::weekday{std::chrono::sys_days{today(run.host)}}, std::chrono::Saturday);
  run.host.setdate(2026, 12, 20);
  EXPECT_EQ(std::chrono::weekday{std::chrono::sys_days{today(run.host)}}, std::chrono::Sunday);
  EXPECT_EQ(today(run.host), std::chrono::year_month_day(std::chrono::year{2026}, std::chrono::December, std::chrono::day{20}));
}

TEST(System, CommandLineJoinsArgumentsAndCutsToEighty) {
  EXPECT_EQ(commandline({" my menu.txt "}).str(), " my menu.txt ");
  EXPECT_EQ(commandline({"my", "menu.txt"}).str(), "my menu.txt");
  // An empty argument still brings its joining blank.
  EXPECT_EQ(commandline({"", "x"}).str(), " x");
  EXPECT_EQ(commandline({std::string(100, 'n')}).length(), 80);
  EXPECT_TRUE(commandline({}).empty());
}

}  // namespace
}  // namespace quaywise
