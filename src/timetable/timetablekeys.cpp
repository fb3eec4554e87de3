#include "console/console.h"
#include "console/system.h"
#include "menu/menu.h"
#include "timetable/timetable.h"

namespace quaywise {

ShortText movedhour(const ShortText& viewedTime, int step) {
  std::int16_t hour = strval(strmid(viewedTime, 1, 2));
  if (step < 0) hour = hour > 0 ? sub16(hour, 1) : 24;
  else hour = hour < 24 ? add16(hour, 1) : 0;
  timetable.viewedHour = hour;
  ShortText text = strltrim(strnum(hour));
  if (strlen(text) == 1) text = "0" + text;
  return text + ":00:00";
}

State timetablekeys() {
  setcolor(0, 7);
  printtext("Press [ENTER] to exit, [R] to redraw, Crsr UP/DOWN Change Time.");
  newline();
  setcolor(7, 0);
  printtext("File:");
  printtext(selection.timetableFile);
  printtext(" - ");
  printtext(selection.timetableTitle);
  timetable.drawTick = abs16(tickcount());
  for (;;) {
    ShortText k = pollkey();
    if (console.extendedKey == 1) {
      if (k == selection.keyUp || k == selection.keyDown) {
        timetable.viewedTime = movedhour(timetable.viewedTime, k == selection.keyUp ? -1 : 1);
        return State::drawTimetable;
      }
    }
    k = strupper(k);
    if (k == "R") return State::drawTimetable;
    if (!k.empty()) return State::openMenu;
    const std::int16_t now = abs16(tickcount());
    const std::int16_t elapsed = abs16(sub16(timetable.drawTick, now));
    if (elapsed > idleTimeout) {
      timetable.refreshCount = add16(timetable.refreshCount, 1);
      return State::drawTimetable;
    }
    idlewait(idleTimeout + 1 - elapsed);
  }
}

}  // namespace quaywise
