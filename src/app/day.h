// Today's weekday name and day type, found once at start-up.
#pragma once

#include <chrono>

#include "text/shorttext.h"

namespace quaywise {

class Host;

struct Day {
  ShortText dayName;
  // On Saturdays and Sundays.
  bool weekendFlag = false;
};

Day findday(Host& host);
// The name and day type of a day of the week.
Day dayof(std::chrono::weekday weekday);
// Whether the weekend service is in force.
bool weekendservice(const Day& day);

}  // namespace quaywise
