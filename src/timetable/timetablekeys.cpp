/*
 * Waits on a drawn timetable until a key or the idle time decides what comes next. Both the viewed
 * hour and the refresh count are changed in the shared TimetableData before the return, so the
 * redraw that follows works from the new values.
 */
#include "console/console.h"
#include "console/system.h"
#include "timetable/listing.h"
#include "timetable/timetable.h"

namespace quaywise {

ShortText movedhour(const ShortText& viewedTime, int step) {
  std::int16_t hour = viewedhour(viewedTime);
  // The hours wrap: back from 0 gives lastViewedHour, on from lastViewedHour gives 0.
  if (step < 0) hour = hour > 0 ? sub16(hour, 1) : lastViewedHour;
  else hour = hour < lastViewedHour ? add16(hour, 1) : 0;
  ShortText text = strltrim(strnum(hour));
  // Hour 9 has one digit left after the trim and becomes "09:00:00".
  if (text.length() == 1) text = "0" + text;
  return text + ":00:00";
}

bool redrawkey(const ShortText& k) { return strupper(k) == "R"; }

TimetableExit timetablekeys(Host& host, Console& console, TimetableData& timetable, const ShortText& timetableFile,
                            const ShortText& timetableTitle) {
  drawfooter(console, "Press [ENTER] to exit, [R] to redraw, Crsr UP/DOWN Change Time.", timetableFile,
             timetableTitle);
  timetable.drawTick = abs16(tickcount(host));
  const ShortText keyUp = chartext(upScan);
  const ShortText keyDown = chartext(downScan);
  for (;;) {
    const ShortText k = pollkey(host, console);
    if (console.extendedKey == 1) {
      if (k == keyUp || k == keyDown) {
        timetable.viewedTime = movedhour(timetable.viewedTime, k == keyUp ? -1 : 1);
        return TimetableExit::redraw;
      }
    }
    // Extended keys other than the two arrows come through here too, compared by their character
    // alone.
    if (redrawkey(k)) return TimetableExit::redraw;
    if (!k.empty()) return TimetableExit::menu;
    const std::int16_t now = abs16(tickcount(host));
    const std::int16_t elapsed = abs16(sub16(timetable.drawTick, now));
    if (elapsed > idleTimeout) {
      timetable.refreshCount = add16(timetable.refreshCount, 1);
      return TimetableExit::redraw;
    }
    // The one tick more is needed because the test above is for greater than idleTimeout, not
    // equal to it.
    idlewait(host, console, idleTimeout + 1 - elapsed);
  }
}

}  // namespace quaywise
