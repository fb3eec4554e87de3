// The live clock on the menu's top row.
#pragma once

#include "console/shorttext.h"

namespace quaywise {

// The 'HH:MM:SS' text drawn last; empty until the first draw.
extern ShortText previousTimeText;

void clockline();
// 'HH:MM:SS' on the 24-hour clock as the 12-hour value, e.g. '7:05:09 AM '.
ShortText clocktext(const ShortText& t);
void resetclockline();

}  // namespace quaywise
