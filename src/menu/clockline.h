// The live clock on the menu's top row.
#pragma once

#include "console/console.h"
#include "text/shorttext.h"

namespace quaywise {

// Draws the time of day when its text differs from previousTimeText, the
// 'HH:MM:SS' text drawn last (empty before the first draw), and keeps it there.
void clockline(Host& host, Console& console, ShortText& previousTimeText);
// 'HH:MM:SS' on the 24-hour clock as the 12-hour value, e.g. '7:05:09 AM '.
ShortText clocktext(const ShortText& t);

}  // namespace quaywise
