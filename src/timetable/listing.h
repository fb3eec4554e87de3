// The listing's rules: which trains a viewed time lists, their minutes to go
// and their highlight. Pure: the screen prints what they give.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "text/shorttext.h"
#include "timetable/timetablefile.h"
#include "timetable/trainline.h"

namespace quaywise {

// Trains on one screen at most.
constexpr int listedLimit = 14;

// The clock text of the header and the viewed minutes for a viewed time:
// its hour (0 to 24) x 60 + its minutes, so 24:00 is 1440.
struct ViewedClock {
  ShortText text;
  std::int16_t minutes;
};
ViewedClock viewedclock(const ShortText& viewedTime);

// The viewed hour runs from 0 to this, 24 and not 23 being the last.
constexpr int lastViewedHour = 24;

// The viewed hour (0 to 24) of a viewed time.
std::int16_t viewedhour(const ShortText& viewedTime);
// The window of a viewed hour: rows whose hour lies above it are listed.
std::int16_t windowhour(std::int16_t viewedHour);
bool inwindow(const ShortText& hour24, std::int16_t windowHour);
// Whether the listing of a service for a window takes a row: its day mark
// is the service's and its hour lies in the window.
bool listable(const TrainLine& line, const ShortText& service, std::int16_t windowHour);

// A train's two times in minutes after midnight. The times are written on
// the 12-hour clock; the first lies in the half of the day that the row's
// hour gives (00 to 11 before noon, 12 and later after), the second is the
// first moment at or after the first that reads as it, so an arrival after
// midnight counts past 1440.
struct TrainTimes {
  std::int16_t time1Minutes = 0;
  std::int16_t time2Minutes = 0;
};
TrainTimes traintimes(const TrainLine& line);

constexpr int minutesPerDay = 1440;

// A listed train: its fields, the minutes of its two times, the minutes to
// go from the viewed time, and whether one of its times is due soon.
struct ListedTrain {
  TrainLine line;
  std::int16_t time1Minutes = 0;
  std::int16_t time2Minutes = 0;
  std::int16_t wait1 = 0;
  std::int16_t wait2 = 0;
  bool rowHighlight = false;
};
// A train as listed at the viewed minutes; a train of the next day counts
// its times from the next midnight (dayMinutes 1440).
ListedTrain listedtrain(const TrainLine& line, std::int16_t viewedMinutes, std::int16_t dayMinutes = 0);

struct TrainListing {
  std::array<ListedTrain, listedLimit> trains{};
  int count = 0;
  // The row after the last one looked at.
  std::int16_t rowIndex = 1;
  // The fewest minutes to go shown as a number; fewer show the marker.
  std::int16_t shownFrom = 1;
};

// The trains of the day's service listed for a viewed time, in file order
// from row 1: at most 14, up to the first empty row.
TrainListing choosetrains(const TimetableRows& rows, bool weekend, std::int16_t viewedMinutes,
                          std::int16_t windowHour);

// The trains a departure board lists at a minute of the day: the rows of
// the day's service whose first time is that minute or later, then the rows
// of the next day's service, counted on past midnight; at most 14, in file
// order within each day. A train due this minute shows 0.
TrainListing boardtrains(const TimetableRows& rows, bool weekend, bool nextWeekend, std::int16_t nowMinutes);

// A row that no viewed time lists although its day mark is one of the two
// and some viewed hour lets it in: at its best viewed hour (its own hour and
// one, 24 at most) 14 earlier rows of its service are listable too.
struct CrowdedTrain {
  int row = 0;  // index into the rows judged
  // The rows of its service listable before it, and the window, at that hour.
  int ahead = 0;
  std::int16_t windowHour = 0;
};
// The crowded rows of train rows in file order (the listing's rows from 1 on,
// up to the first empty one), by their day marks and hours alone.
std::vector<CrowdedTrain> crowdedout(const std::vector<TrainLine>& rows);

// A minutes-to-go value that is shown on light cyan; below 1 the marker.
constexpr int closeWait = 40;

}  // namespace quaywise
