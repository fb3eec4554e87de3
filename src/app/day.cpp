#include "app/day.h"

#include "console/system.h"

namespace quaywise {

Day findday() {
  static const char* const names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
  Day day;
  const int weekday = today().weekday;
  if (weekday < 1 || weekday > 7) return day;
  day.dayName = names[weekday - 1];
  if (weekday == 1 || weekday == 7) day.weekendFlag = true;
  return day;
}

bool weekendservice(const Day& day) { return day.weekendFlag; }

}  // namespace quaywise
