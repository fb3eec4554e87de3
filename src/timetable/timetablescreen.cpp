#include "app/day.h"
#include "console/console.h"
#include "console/system.h"
#include "timetable/timetable.h"
#include "timetable/trainline.h"

namespace quaywise {

Listing listing;

ViewedClock viewedclock(const ShortText& viewedTime) {
  const std::int16_t h = strval(strmid(viewedTime, 1, 2));
  const std::int16_t m = strval(strmid(viewedTime, 4, 2));
  std::int16_t shown = h;
  ShortText label = " PM";
  std::int16_t minutes = 0;
  if (h == 0) {
    shown = 12;
    label = " AM";
    minutes = m;
  } else if (h < 12) {
    label = " AM";
    minutes = add16(mul16(h, 60), m);
  } else if (h == 12) {
    minutes = add16(720, m);
  } else {
    shown = sub16(h, 12);
    minutes = add16(mul16(shown, 60), m);
  }
  return {strltrim(strnum(shown)) + ":" + strmid(viewedTime, 4, 2) + label, minutes};
}

State drawtimetable() {
  listing.rowIndex = 0;
  if (timetable.refreshCount > refreshLimit) return endprogram();
  clearscreen();
  listing.windowHour = sub16(strval(strmid(timetable.viewedTime, 1, 2)), 2);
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
  printtext(strmid(heading, 1, 46));
  setcolor(7, 0);
  printtext(strmid(heading, 47, 20));
  newline();
  listtrains();
  return State::timetableKeys;
}

namespace {

void rowcolour() {
  if (listing.rowHighlight) setcolor(0, 7);
  else setcolor(7, 0);
}

void printtime(const ShortText& time) {
  if (listing.rowHighlight) {
    setcolor(0, 11);
    printtext(time);
    setcolor(0, 7);
  } else {
    printtext(time);
  }
}

bool soon(std::int16_t minutes) {
  return minutes > add16(listing.viewedMinutes, 20) && minutes <= add16(listing.viewedMinutes, 60);
}

// One minutes-to-go field; the second one ends the line.
void printcountdown(std::int16_t minutes, bool last) {
  const std::int16_t wait = sub16(minutes, listing.viewedMinutes);
  if (wait < 1) {
    printtext("    **");
    if (last) newline();
    return;
  }
  if (wait < 40) setcolor(0, 11);
  printtext(strnum(wait));
  if (last) newline();
  rowcolour();
}

}  // namespace

void listtrains() {
  for (;;) {
    setcolor(7, 0);
    if (listing.listedCount > 14) return;
    if (listing.rowIndex > 200) return;
    const ShortText row = timetable.timetable[static_cast<std::size_t>(listing.rowIndex)];
    if (row.empty()) return;
    listing.rowIndex = add16(listing.rowIndex, 1);
    const TrainLine train = readtrainline(row);
    if (!(train.dayMark == (weekendFlag == "true" ? weekendMark : weekdayMark))) continue;
    listing.time1Minutes = trainminutes(train.time1);
    listing.time2Minutes = trainminutes(train.time2);
    listing.rowHighlight = soon(listing.time1Minutes) || soon(listing.time2Minutes);
    if (!(strval(train.hour24) > listing.windowHour)) continue;
    rowcolour();
    printtime(train.time1);
    printtext(train.text1);
    printtime(train.time2);
    printtext(train.text2);
    printcountdowns();
    listing.listedCount = add16(listing.listedCount, 1);
  }
}

void printcountdowns() {
  printcountdown(listing.time1Minutes, false);
  printcountdown(listing.time2Minutes, true);
}

}  // namespace quaywise
