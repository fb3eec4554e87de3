/*
 * Runs findday over a full week on the scripted host's calendar and checks the name, the weekend
 * flag and the service for each day.
 */
#include <gtest/gtest.h>

#include "app/day.h"
#include "support/scripted_host.h"

namespace quaywise {
namespace {

TEST(Day, TheNameAndServiceOfEveryWeekday) {
  const struct {
    int weekday;  // days after Sunday 20 December 2026
    const char* name;
    bool weekend;
  } cases[] = {
      {0, "Sunday", true},    {1, "Monday", false}, {2, "Tuesday", false}, {3, "Wednesday", false},
      {4, "Thursday", false}, {5, "Friday", false}, {6, "Saturday", true},
  };
  testing::ProgramRun run;
  for (const auto& c : cases) {
    // 20 December 2026 is a Sunday, so adding 0 to 6 stays within the month and ends on Saturday
    // the 26th.
    run.host.setdate(2026, 12, 20 + c.weekday);
    const Day day = findday(run.host);
    EXPECT_EQ(day.dayName.str(), c.name);
    EXPECT_EQ(day.weekendFlag, c.weekend);
    EXPECT_EQ(weekendservice(day), c.weekend) << c.name;
  }
}

}  // namespace
}  // namespace quaywise
