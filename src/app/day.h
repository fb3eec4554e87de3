// Today's weekday name and day type, found once at start-up.
#pragma once

#include "console/shorttext.h"

namespace quaywise {

extern ShortText dayName;
// "true" on Saturdays and Sundays, otherwise empty.
extern ShortText weekendFlag;

void findday();
void resetday();

}  // namespace quaywise
