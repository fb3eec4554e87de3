/*
 * Keeps a board's timetable up to date and draws it for a given moment. refreshtimetable updates
 * the rows and flags that drawboard only reads, so it has to run first for a change in the file to
 * show. The header turns the time into minutes, and these decide which trains are listed.
 */
#include "console/console.h"
#include "timetable/board.h"
#include "timetable/listing.h"
#include "timetable/timetable.h"

namespace quaywise {

void refreshtimetable(BoardTimetable& timetable) {
  // Taken before the reading, so a file replaced in between keeps an older stamp and is read again
  // next time.
  const FileStamp stamp = filestamp(timetable.timetableFile);
  // After a failure the file is tried again even if its stamp has not changed.
  if (timetable.read && !timetable.unreadable && stamp == timetable.stamp) return;
  if (readtimetablefile(timetable.timetableFile, timetable.timetable, timetable.rowCount)) {
    timetable.stamp = stamp;
    timetable.read = true;
    timetable.unreadable = false;
  } else {
    timetable.unreadable = true;
  }
}

namespace {

// The status row's right end: the note, then which of how many.
void drawstatus(Console& console, const BoardTimetable& timetable, const BoardView& view) {
  ShortText count;
  if (view.count > 1)
    count = strltrim(strnum(static_cast<std::int16_t>(view.shown))) + " of " +
            strltrim(strnum(static_cast<std::int16_t>(view.count)));
  const ShortText note = timetable.unreadable ? ShortText(unreadableNote) : ShortText();
  const ShortText gap = !note.empty() && !count.empty() ? "  " : "";
  // With "File unreadable" (15), the gap (2) and "2 of 3" (6) the text starts 23 columns from the
  // right edge.
  const int width = note.length() + gap.length() + count.length();
  if (width == 0) return;
  locate(console, 0, screenCols - width);
  setcolor(console, 0, 7);
  printtext(console, note);
  setcolor(console, 7, 0);
  printtext(console, gap);
  printtext(console, count);
}

}  // namespace

void drawboard(Console& console, const BoardTimetable& timetable, const BoardView& view) {
  clearscreen(console);
  const ShortText& heading = timetable.timetable[0];
  const ViewedClock clock = drawheader(console, heading, view.time, view.date, view.dayName, view.weekend);
  // Until a first reading succeeds there are no rows to judge, so neither trains nor the no-trains
  // line appear.
  if (timetable.read) {
    const TrainListing listed = boardtrains(timetable.timetable, view.weekend, view.nextWeekend, clock.minutes);
    printtrains(console, listed);
    if (listed.count == 0) {
      printtext(console, nothingLeft);
      newline(console);
    }
  }
  drawfooter(console, boardBar, timetable.timetableFile, timetable.timetableTitle);
  // Comes last because it moves the cursor back up to row 0.
  drawstatus(console, timetable, view);
}

}  // namespace quaywise
