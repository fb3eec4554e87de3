#include "console/console.h"
#include "console/linefile.h"
#include "console/system.h"
#include "menu/menu.h"
#include "timetable/timetable.h"

namespace quaywise {

TimetableData timetable;

namespace {

void line(const ShortText& text) {
  printtext(text);
  newline();
}

State timetablefileerror() {
  beep();
  newline();
  newline();
  line("      ");
  newline();
  newline();
  line("ERROR:");
  newline();
  printtext("HRMPH!...  couldn't open file: ");
  line(selection.timetableFile);
  line(versionLine);
  newline();
  line("Press [ENTER]");
  readkeyline();
  return endprogram();
}

}  // namespace

State readtimetable() {
  fileopen(selection.timetableFile);
  if (iostatus > 0) return timetablefileerror();
  timetable.refreshCount = 1;
  timetable.viewedTime = timetext();
  clearscreen();
  locate(10, 10);
  setcolor(0, 7);
  printtext("Reading Schedule File: ");
  printtext(selection.timetableFile);
  newline();
  setcolor(7, 0);
  timetable.rowCount = 0;
  locate(12, 0);
  timetable.timetable.fill(ShortText());
  // The table holds 201 lines; the reading stops there.
  while (timetable.rowCount < timetableRows) {
    ShortText row;
    fileline(row);
    if (iostatus != 0) break;
    timetable.timetable[static_cast<std::size_t>(timetable.rowCount)] = row;
    ++timetable.rowCount;
    printtext(".");
  }
  fileclose();
  return State::drawTimetable;
}

void resettimetable() {
  timetable = TimetableData();
  listing = Listing();
}

}  // namespace quaywise
