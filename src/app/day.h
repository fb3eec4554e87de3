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
// Whether the weekend service is in force.
bool weekendservice(const Day& day);

}  // namespace quaywise
