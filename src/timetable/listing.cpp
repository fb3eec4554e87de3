#include "timetable/listing.h"

#include <algorithm>

namespace quaywise {

ViewedClock viewedclock(const ShortText& viewedTime) {
  const std::int16_t h = viewedhour(viewedTime);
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

std::int16_t viewedhour(const ShortText& viewedTime) { return strval(strmid(viewedTime, 1, 2)); }

std::int16_t windowhour(std::int16_t viewedHour) { return sub16(viewedHour, 2); }

bool inwindow(const ShortText& hour24, std::int16_t windowHour) { return strval(hour24) > windowHour; }

bool listable(const TrainLine& line, const ShortText& service, std::int16_t windowHour) {
  return line.dayMark == service && inwindow(line.hour24, windowHour);
}

namespace {

// 21 to 60 minutes after the viewed time.
bool soon(std::int16_t minutes, std::int16_t viewedMinutes) {
  return minutes > add16(viewedMinutes, 20) && minutes <= add16(viewedMinutes, 60);
}

}  // namespace

TrainListing choosetrains(const TimetableRows& rows, bool weekend, std::int16_t viewedMinutes,
                          std::int16_t windowHour) {
  TrainListing listed;
  const ShortText service = weekend ? weekendMark : weekdayMark;
  while (listed.count < listedLimit && listed.rowIndex < timetableRows) {
    const ShortText& row = rows[static_cast<std::size_t>(listed.rowIndex)];
    if (row.empty()) break;
    listed.rowIndex = add16(listed.rowIndex, 1);
    const TrainLine line = readtrainline(row);
    if (!listable(line, service, windowHour)) continue;
    ListedTrain& train = listed.trains[static_cast<std::size_t>(listed.count++)];
    train.line = line;
    train.time1Minutes = trainminutes(line.time1);
    train.time2Minutes = trainminutes(line.time2);
    train.wait1 = sub16(train.time1Minutes, viewedMinutes);
    train.wait2 = sub16(train.time2Minutes, viewedMinutes);
    train.rowHighlight = soon(train.time1Minutes, viewedMinutes) || soon(train.time2Minutes, viewedMinutes);
  }
  return listed;
}

std::vector<CrowdedTrain> crowdedout(const std::vector<TrainLine>& rows) {
  std::vector<CrowdedTrain> crowded;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const ShortText& mark = rows[k].dayMark;
    if (!(mark == weekdayMark) && !(mark == weekendMark)) continue;
    // The latest viewed hour that still lets the row in has the fewest rows ahead of it.
    const int best = std::clamp(strval(rows[k].hour24) + 1, 0, lastViewedHour);
    const std::int16_t window = windowhour(static_cast<std::int16_t>(best));
    if (!listable(rows[k], mark, window)) continue;
    int ahead = 0;
    for (std::size_t j = 0; j < k; ++j)
      if (listable(rows[j], mark, window)) ++ahead;
    if (ahead >= listedLimit) crowded.push_back({static_cast<int>(k), ahead, window});
  }
  return crowded;
}

}  // namespace quaywise
