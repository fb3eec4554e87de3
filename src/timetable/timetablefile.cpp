#include "timetable/timetablefile.h"

#include "console/console.h"
#include "console/linefile.h"
#include "console/system.h"
#include "timetable/timetable.h"

namespace quaywise {

TimetableData timetable;

int readtimetablelines(TimetableRows& rows, const LineSource& next) {
  rows.fill(ShortText());
  int count = 0;
  // The table holds 201 lines; the reading stops there.
  while (count < timetableRows) {
    ShortText row;
    if (next(row) != 0) break;
    rows[static_cast<std::size_t>(count)] = row;
    ++count;
  }
  return count;
}

bool readtimetable(const ShortText& timetableFile) {
  fileopen(timetableFile);
  if (iostatus > 0) return false;
  timetable.refreshCount = 1;
  timetable.viewedTime = timetext();
  timetable.rowCount = readtimetablelines(timetable.timetable, linefilesource());
  fileclose();
  clearscreen();
  locate(10, 10);
  setcolor(0, 7);
  printtext("Reading Schedule File: ");
  printtext(timetableFile);
  newline();
  setcolor(7, 0);
  locate(12, 0);
  // A dot for every line stored.
  for (int i = 0; i < timetable.rowCount; ++i) printtext(".");
  return true;
}

void resettimetable() {
  timetable = TimetableData();
  listing = Listing();
}

}  // namespace quaywise
