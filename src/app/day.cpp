#include "app/day.h"

#include "console/system.h"

namespace quaywise {

Day findday() { return dayof(today().weekday); }

Day dayof(int weekday) {
  static const char* const names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
  Day day;
  if (weekday < 1 || weekday > 7) return day;
  day.dayName = names[weekday - 1];
  if (weekday == 1 || weekday == 7) day.weekendFlag = "true";
  return day;
}

bool weekendservice(const Day& day) { return day.weekendFlag == "true"; }

int nextweekday(int weekday) { return weekday % 7 + 1; }

}  // namespace quaywise
