#include "timetable/timetablefile.h"

#include "console/console.h"
#include "console/linefile.h"
#include "console/system.h"
#include "timetable/timetable.h"

namespace quaywise {

int readtimetablelines(TimetableRows& rows, const LineSource& next) {
  rows.fill(ShortText());
  int count = 0;
  // The table holds 201 lines; the reading stops there.
  while (count < timetableRows) {
    ShortText row;
    if (next(row) != IoStatus::ok) break;
    rows[static_cast<std::size_t>(count)] = row;
    ++count;
  }
  return count;
}

bool readtimetable(Host& host, Console& console, TimetableData& timetable, const ShortText& timetableFile) {
  LineFile file(timetableFile);
  if (file.iostatus() != IoStatus::ok) return false;
  timetable.refreshCount = 1;
  timetable.viewedTime = timetext(host);
  timetable.rowCount = readtimetablelines(timetable.timetable, file.source());
  file.fileclose();
  clearscreen(console);
  locate(console, 10, 10);
  setcolor(console, 0, 7);
  printtext(console, "Reading Schedule File: ");
  printtext(console, timetableFile);
  newline(console);
  setcolor(console, 7, 0);
  locate(console, 12, 0);
  // A dot for every line stored.
  for (int i = 0; i < timetable.rowCount; ++i) printtext(console, ".");
  return true;
}

}  // namespace quaywise
