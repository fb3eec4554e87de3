// Today's weekday name and day type, found once at start-up.
#pragma once

#include "console/shorttext.h"

namespace quaywise {

struct Day {
  ShortText dayName;
  // "true" on Saturdays and Sundays, otherwise empty.
  ShortText weekendFlag;
};

Day findday();
// The name and day type of a weekday number, 1 Sunday to 7 Saturday.
Day dayof(int weekday);
// The weekday number of the day after.
int nextweekday(int weekday);
// Whether the weekend service is in force.
bool weekendservice(const Day& day);

}  // namespace quaywise
