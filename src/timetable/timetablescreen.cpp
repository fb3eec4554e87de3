/*
 * Paints the timetable screen from the top down: status line, heading, trains, footer. Nothing
 * here positions the cursor after the screen is cleared, so the order of the calls is the order on
 * the screen. drawtimetable sets up the Listing, and the minutes that drawheader returns decide,
 * with the window hour, which trains choosetrains gives to be printed.
 */
#include "console/console.h"
#include "console/system.h"
#include "timetable/listing.h"
#include "timetable/timetable.h"
#include "timetable/trainline.h"

namespace quaywise {

ViewedClock drawheader(Console& console, const ShortText& heading, const ShortText& time, const ShortText& date,
                       const ShortText& dayName, bool weekend) {
  setcolor(console, 7, 0);
  printtext(console, weekend ? "Weekends" : "Weekdays");
  printtext(console, "  Time Now: ");
  const ViewedClock clock = viewedclock(time);
  setcolor(console, 0, 7);
  printtext(console, clock.text);
  setcolor(console, 7, 0);
  printtext(console, "  ");
  printtext(console, date);
  printtext(console, "   ");
  printtext(console, dayName);
  newline(console);
  setcolor(console, 0, 7);
  // The heading is split at column 46: columns 1 to 46 are in reverse colours, then 47 to 66, 20
  // characters, in normal ones.
  printtext(console, strmid(heading, 1, headingBar));
  setcolor(console, 7, 0);
  printtext(console, strmid(heading, headingBar + 1, headingShown - headingBar));
  newline(console);
  return clock;
}

bool drawtimetable(Host& host, Console& console, const TimetableData& timetable, Listing& listing, const ShortText& dayName,
                   bool weekend) {
  listing.rowIndex = 0;
  // Past the limit the old screen stays up, since this comes before the clearing; false tells the
  // caller that nothing was drawn.
  if (timetable.refreshCount > refreshLimit) return false;
  clearscreen(console);
  listing.windowHour = windowhour(viewedhour(timetable.viewedTime));
  // Row 0 of the table is the heading line; the listing starts after it.
  const ShortText& heading = timetable.timetable[static_cast<std::size_t>(listing.rowIndex)];
  listing.rowIndex = add16(listing.rowIndex, 1);
  // The minutes come from the same viewed time that gave the window hour, so the clock shown and
  // the trains chosen agree.
  listing.viewedMinutes = drawheader(console, heading, timetable.viewedTime, datetext(host), dayName, weekend).minutes;
  listtrains(console, timetable, listing, weekend);
  return true;
}

namespace {

void rowcolour(Console& console, const ListedTrain& train) {
  if (train.rowHighlight) setcolor(console, 0, 7);
  else setcolor(console, 7, 0);
}

// On a highlighted row the time gets a background of its own and the row's reverse colours are set
// again for the text after it; on other rows the colours in force are kept.
void printtime(Console& console, const ListedTrain& train, const ShortText& time) {
  if (train.rowHighlight) {
    setcolor(console, 0, 11);
    printtext(console, time);
    setcolor(console, 0, 7);
  } else {
    printtext(console, time);
  }
}

// One minutes-to-go field; the second one ends the line.
void printcountdown(Console& console, const ListedTrain& train, std::int16_t wait, std::int16_t shownFrom, bool last) {
  // A wait below shownFrom is printed as stars, six columns wide, and leaves before any colour is
  // changed.
  if (wait < shownFrom) {
    printtext(console, "    **");
    if (last) newline(console);
    return;
  }
  if (wait < closeWait) setcolor(console, 0, 11);
  printtext(console, strnum(wait));
  if (last) newline(console);
  // Takes back the colour of a close wait, so that the second field does not inherit it from the
  // first.
  rowcolour(console, train);
}

}  // namespace

void printtrains(Console& console, const TrainListing& listed) {
  for (int i = 0; i < listed.count; ++i) {
    const ListedTrain& train = listed.trains[static_cast<std::size_t>(i)];
    setcolor(console, 7, 0);
    rowcolour(console, train);
    printtime(console, train, train.line.time1);
    printtext(console, train.line.text1);
    printtime(console, train, train.line.time2);
    printtext(console, train.line.text2);
    printcountdowns(console, train, listed.shownFrom);
  }
  setcolor(console, 7, 0);
}

void listtrains(Console& console, const TimetableData& timetable, Listing& listing, bool weekend) {
  const TrainListing listed =
      choosetrains(timetable.timetable, weekend, listing.viewedMinutes, listing.windowHour);
  printtrains(console, listed);
  // Replaces the 1 set by drawtimetable with the row index the choosing ended with.
  listing.rowIndex = listed.rowIndex;
}

void printcountdowns(Console& console, const ListedTrain& train, std::int16_t shownFrom) {
  printcountdown(console, train, train.wait1, shownFrom, false);
  printcountdown(console, train, train.wait2, shownFrom, true);
}

void drawfooter(Console& console, const ShortText& bar, const ShortText& timetableFile,
                const ShortText& timetableTitle) {
  setcolor(console, 0, 7);
  printtext(console, bar);
  newline(console);
  setcolor(console, 7, 0);
  printtext(console, "File:");
  printtext(console, timetableFile);
  printtext(console, " - ");
  printtext(console, timetableTitle);
}

}  // namespace quaywise
