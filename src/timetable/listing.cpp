#include "timetable/listing.h"

#include <algorithm>

namespace quaywise {

ViewedClock viewedclock(const ShortText& viewedTime) {
  const std::int16_t h = viewedhour(viewedTime);
  const std::int16_t m = strval(strmid(viewedTime, 4, 2));
  std::int16_t shown = h;
  ShortText label = " PM";
  if (h == 0) {
    shown = 12;
    label = " AM";
  } else if (h < 12) {
    label = " AM";
  } else if (h > 12) {
    shown = sub16(h, 12);
  }
  return {strltrim(strnum(shown)) + ":" + strmid(viewedTime, 4, 2) + label, add16(mul16(h, 60), m)};
}

std::int16_t viewedhour(const ShortText& viewedTime) { return strval(strmid(viewedTime, 1, 2)); }

std::int16_t windowhour(std::int16_t viewedHour) { return sub16(viewedHour, 2); }

namespace {

// A row's hour lets it in at a window when it lies past it.
bool pastwindow(int hour, std::int16_t windowHour) { return hour > windowHour; }

}  // namespace

bool inwindow(const ShortText& hour24, std::int16_t windowHour) { return pastwindow(strval(hour24), windowHour); }

bool listable(const TrainLine& line, const ShortText& service, std::int16_t windowHour) {
  return line.dayMark == service && inwindow(line.hour24, windowHour);
}

namespace {

constexpr int halfDay = minutesPerDay / 2;

int floormod(int a, int n) {
  const int r = a % n;
  return r < 0 ? r + n : r;
}

// A time on the 12-hour clock in minutes past twelve: 12:05 and 00:05 are 5.
int twelvehourminutes(const ShortText& time) {
  return floormod(strval(strmid(time, 1, 2)), 12) * 60 + strval(strmid(time, 4, 2));
}

// 21 to 60 minutes after the viewed time.
bool soon(std::int16_t minutes, std::int16_t viewedMinutes) {
  return minutes > add16(viewedMinutes, 20) && minutes <= add16(viewedMinutes, 60);
}

}  // namespace

TrainTimes traintimes(const TrainLine& line) {
  const int first = twelvehourminutes(line.time1);
  const int time1 = first + (strval(line.hour24) >= 12 ? halfDay : 0);
  const int time2 = time1 + floormod(twelvehourminutes(line.time2) - first, halfDay);
  return {wrap16(time1), wrap16(time2)};
}

ListedTrain listedtrain(const TrainLine& line, std::int16_t viewedMinutes, std::int16_t dayMinutes) {
  const TrainTimes times = traintimes(line);
  ListedTrain train;
  train.line = line;
  train.time1Minutes = add16(times.time1Minutes, dayMinutes);
  train.time2Minutes = add16(times.time2Minutes, dayMinutes);
  train.wait1 = sub16(train.time1Minutes, viewedMinutes);
  train.wait2 = sub16(train.time2Minutes, viewedMinutes);
  train.rowHighlight = soon(train.time1Minutes, viewedMinutes) || soon(train.time2Minutes, viewedMinutes);
  return train;
}

namespace {

ShortText servicemark(bool weekend) { return weekend ? weekendMark : weekdayMark; }

// Adds the trains that take(line) lets in, in file order from row 1 up to
// the first empty row, until the listing is full. Their times count from a
// midnight dayMinutes after the viewed day's.
template <typename Take>
void addtrains(TrainListing& listed, const TimetableRows& rows, std::int16_t viewedMinutes, std::int16_t dayMinutes,
               Take take) {
  listed.rowIndex = 1;
  while (listed.count < listedLimit && listed.rowIndex < timetableRows) {
    const ShortText& row = rows[static_cast<std::size_t>(listed.rowIndex)];
    if (row.empty()) break;
    listed.rowIndex = add16(listed.rowIndex, 1);
    const TrainLine line = readtrainline(row);
    if (!take(line)) continue;
    listed.trains[static_cast<std::size_t>(listed.count++)] = listedtrain(line, viewedMinutes, dayMinutes);
  }
}

}  // namespace

TrainListing choosetrains(const TimetableRows& rows, bool weekend, std::int16_t viewedMinutes,
                          std::int16_t windowHour) {
  const ShortText service = servicemark(weekend);
  TrainListing listed;
  addtrains(listed, rows, viewedMinutes, 0,
            [&](const TrainLine& line) { return listable(line, service, windowHour); });
  return listed;
}

TrainListing boardtrains(const TimetableRows& rows, bool weekend, bool nextWeekend, std::int16_t nowMinutes) {
  const ShortText today = servicemark(weekend);
  const ShortText tomorrow = servicemark(nextWeekend);
  TrainListing listed;
  listed.shownFrom = 0;
  addtrains(listed, rows, nowMinutes, 0, [&](const TrainLine& line) {
    return line.dayMark == today && traintimes(line).time1Minutes >= nowMinutes;
  });
  addtrains(listed, rows, nowMinutes, minutesPerDay, [&](const TrainLine& line) { return line.dayMark == tomorrow; });
  return listed;
}

std::vector<CrowdedTrain> crowdedout(const std::vector<TrainLine>& rows) {
  // Each row's day mark (0 weekday, 1 weekend, 2 neither) and hour, read
  // once: a row is listable at a window when its mark is the service's and
  // its hour lies past the window.
  std::vector<int> marks(rows.size());
  std::vector<std::int16_t> hours(rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    marks[k] = rows[k].dayMark == weekdayMark ? 0 : rows[k].dayMark == weekendMark ? 1 : 2;
    hours[k] = strval(rows[k].hour24);
  }
  std::vector<CrowdedTrain> crowded;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (marks[k] == 2) continue;
    // The latest viewed hour that still lets the row in has the fewest rows ahead of it.
    const int best = std::clamp(hours[k] + 1, 0, lastViewedHour);
    const std::int16_t window = windowhour(static_cast<std::int16_t>(best));
    if (!pastwindow(hours[k], window)) continue;
    int ahead = 0;
    for (std::size_t j = 0; j < k; ++j)
      if (marks[j] == marks[k] && pastwindow(hours[j], window)) ++ahead;
    if (ahead >= listedLimit) crowded.push_back({static_cast<int>(k), ahead, window});
  }
  return crowded;
}

}  // namespace quaywise
