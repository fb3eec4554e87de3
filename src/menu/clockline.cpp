/*
 * Shows the host's time in reverse colours on the top row and rewrites it when its text differs
 * from the caller's previousTimeText, which must therefore persist between calls.
 */
#include "menu/clockline.h"

#include "console/console.h"
#include "console/system.h"
#include "menu/menulayout.h"

namespace quaywise {

void clockline(Host& host, Console& console, ShortText& previousTimeText) {
  const ShortText t = timetext(host);
  if (t == previousTimeText) {
    locate(console, clockParkRow, clockParkCol);
    return;
  }
  // Once a minute the whole menu is written again.
  if (strmid(t, 1, 5) != strmid(previousTimeText, 1, 5)) touchscreen(console);
  previousTimeText = t;
  locate(console, clockRow, clockCol);
  printtext(console, "  Time Now: ");
  const ShortText v = clocktext(t);
  setcolor(console, 0, 7);
  printtext(console, v);
  setcolor(console, 7, 0);
}

ShortText clocktext(const ShortText& t) {
  const ShortText minutes = strmid(t, 4, 2);
  // Takes the colon along with the seconds: '13:05:09' gives minutes '05', seconds ':09' and hour
  // 13, so the result is '1:05:09 PM '. Hour 0 shows as 12 AM.
  const ShortText seconds = strmid(t, 6, 3);
  const std::int16_t h = strval(strmid(t, 1, 2));
  const ShortText mark = h >= 12 ? " PM " : " AM ";
  std::int16_t dial = h;
  if (h > 12) dial = sub16(h, 12);
  else if (h == 0) dial = 12;
  return strltrim(strnum(dial)) + ":" + minutes + seconds + mark;
}

}  // namespace quaywise
