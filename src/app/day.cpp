#include "app/day.h"

#include "console/system.h"

namespace quaywise {

ShortText dayName;
ShortText weekendFlag;

void findday() {
  static const char* const names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
  const int weekday = today().weekday;
  if (weekday < 1 || weekday > 7) return;
  dayName = names[weekday - 1];
  if (weekday == 1 || weekday == 7) weekendFlag = "true";
}

void resetday() {
  dayName = ShortText();
  weekendFlag = ShortText();
}

}  // namespace quaywise
