#include "timetable/listing.h"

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

bool inwindow(const ShortText& hour24, std::int16_t windowHour) { return strval(hour24) > windowHour; }

namespace {

constexpr int halfDay = 720;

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

ListedTrain listedtrain(const TrainLine& line, std::int16_t viewedMinutes) {
  const TrainTimes times = traintimes(line);
  ListedTrain train;
  train.line = line;
  train.time1Minutes = times.time1Minutes;
  train.time2Minutes = times.time2Minutes;
  train.wait1 = sub16(train.time1Minutes, viewedMinutes);
  train.wait2 = sub16(train.time2Minutes, viewedMinutes);
  train.rowHighlight = soon(train.time1Minutes, viewedMinutes) || soon(train.time2Minutes, viewedMinutes);
  return train;
}

TrainListing choosetrains(const TimetableRows& rows, bool weekend, std::int16_t viewedMinutes,
                          std::int16_t windowHour) {
  TrainListing listed;
  const ShortText service = weekend ? weekendMark : weekdayMark;
  while (listed.count < listedLimit && listed.rowIndex < timetableRows) {
    const ShortText& row = rows[static_cast<std::size_t>(listed.rowIndex)];
    if (row.empty()) break;
    listed.rowIndex = add16(listed.rowIndex, 1);
    const TrainLine line = readtrainline(row);
    if (!(line.dayMark == service)) continue;
    if (!inwindow(line.hour24, windowHour)) continue;
    listed.trains[static_cast<std::size_t>(listed.count++)] = listedtrain(line, viewedMinutes);
  }
  return listed;
}

}  // namespace quaywise
