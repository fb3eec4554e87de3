/*
 * Loads timetable files into the fixed table of rows and takes stamps by which two states of a
 * file can be told apart. readtimetable fills the viewer's state and draws a progress page;
 * readtimetablefile draws nothing and reports a failed read. Both hand an opened LineFile's source
 * to readtimetablelines, so rows are stored the same way in either case.
 */
#include "timetable/timetablefile.h"

#include <sys/stat.h>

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

FileStamp filestamp(const ShortText& name) {
  struct stat st {};
  // A failed lookup gives a stamp with found false and zeros, so two failed lookups compare equal.
  if (::stat(strrtrim(name).str().c_str(), &st) != 0) return {};
  // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
  constexpr long long nano = 1000000000LL;
  return FileStamp{true,
                   static_cast<unsigned long long>(st.st_dev),
                   static_cast<unsigned long long>(st.st_ino),
                   static_cast<long long>(st.st_size),
                   st.st_mtim.tv_sec * nano + st.st_mtim.tv_nsec,
                   st.st_ctim.tv_sec * nano + st.st_ctim.tv_nsec};
}

bool readtimetablefile(const ShortText& name, TimetableRows& rows, int& count) {
  LineFile file(name);
  if (file.iostatus() != IoStatus::ok) return false;
  // The lines go to a separate table first, since readtimetablelines empties the one it is given
  // before it reads.
  TimetableRows read{};
  const int stored = readtimetablelines(read, file.source());
  // The reading's last status: ok when the table filled, the end of the file,
  // or a line cut; any other is the system's error.
  const IoStatus status = file.iostatus();
  if (status != IoStatus::ok && status != IoStatus::endOfFile && status != IoStatus::lineCut) return false;
  rows = read;
  count = stored;
  return true;
}

bool readtimetable(Host& host, Console& console, TimetableData& timetable, const ShortText& timetableFile) {
  LineFile file(timetableFile);
  if (file.iostatus() != IoStatus::ok) return false;
  // Set after the open has succeeded, so a false return leaves timetable as it was.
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
