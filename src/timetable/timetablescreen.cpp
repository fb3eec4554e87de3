#include "console/console.h"
#include "console/system.h"
#include "timetable/listing.h"
#include "timetable/timetable.h"
#include "timetable/trainline.h"

namespace quaywise {

Listing listing;

bool drawtimetable(const ShortText& dayName, const ShortText& weekendFlag) {
  listing.rowIndex = 0;
  if (timetable.refreshCount > refreshLimit) return false;
  clearscreen();
  listing.windowHour = windowhour(viewedhour(timetable.viewedTime));
  listing.listedCount = 1;
  setcolor(7, 0);
  printtext(weekendFlag == "true" ? "Weekends" : "Weekdays");
  printtext("  Time Now: ");
  const ViewedClock clock = viewedclock(timetable.viewedTime);
  listing.viewedMinutes = clock.minutes;
  setcolor(0, 7);
  printtext(clock.text);
  setcolor(7, 0);
  printtext("  ");
  printtext(datetext());
  printtext("   ");
  printtext(dayName);
  newline();
  setcolor(0, 7);
  const ShortText heading = timetable.timetable[static_cast<std::size_t>(listing.rowIndex)];
  listing.rowIndex = add16(listing.rowIndex, 1);
  printtext(strmid(heading, 1, headingBar));
  setcolor(7, 0);
  printtext(strmid(heading, headingBar + 1, headingShown - headingBar));
  newline();
  listtrains(weekendFlag);
  return true;
}

namespace {

void rowcolour(const ListedTrain& train) {
  if (train.rowHighlight) setcolor(0, 7);
  else setcolor(7, 0);
}

void printtime(const ListedTrain& train, const ShortText& time) {
  if (train.rowHighlight) {
    setcolor(0, 11);
    printtext(time);
    setcolor(0, 7);
  } else {
    printtext(time);
  }
}

// One minutes-to-go field; the second one ends the line.
void printcountdown(const ListedTrain& train, std::int16_t wait, bool last) {
  if (wait < 1) {
    printtext("    **");
    if (last) newline();
    return;
  }
  if (wait < closeWait) setcolor(0, 11);
  printtext(strnum(wait));
  if (last) newline();
  rowcolour(train);
}

}  // namespace

void listtrains(const ShortText& weekendFlag) {
  const TrainListing listed =
      choosetrains(timetable.timetable, weekendFlag == "true", listing.viewedMinutes, listing.windowHour);
  for (int i = 0; i < listed.count; ++i) {
    const ListedTrain& train = listed.trains[static_cast<std::size_t>(i)];
    setcolor(7, 0);
    rowcolour(train);
    printtime(train, train.line.time1);
    printtext(train.line.text1);
    printtime(train, train.line.time2);
    printtext(train.line.text2);
    printcountdowns(train);
  }
  setcolor(7, 0);
  listing.rowIndex = listed.rowIndex;
  listing.listedCount = static_cast<std::int16_t>(listed.count + 1);
}

void printcountdowns(const ListedTrain& train) {
  printcountdown(train, train.wait1, false);
  printcountdown(train, train.wait2, true);
}

}  // namespace quaywise
