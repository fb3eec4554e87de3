/*
 * Picks the weekday and the weekend day to import, and measures how the other days of a chosen
 * day's week differ from it. A day's rows are reduced to sorted keys of times and destination, so
 * two days are compared by their trains and not by which trips ran them.
 */
#include "gtfs/schedule/days.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <tuple>

#include "gtfs/read/usageerror.h"

namespace quaywise::gtfs {

ChosenDays choosedays(Day from, const std::string& weekdayDate, const std::string& weekendDate, bool nearest) {
  ChosenDays d;
  if (nearest) {
    if (!weekdayDate.empty() || !weekendDate.empty())
      throw UsageError(std::string(weekdayDate.empty() ? "--weekend" : "--weekday") +
                       " and --nearest both choose a date; give one of them");
    // The first day of each day type on or after from.
    d.weekday = workday(from) ? from : onorafter(from, std::chrono::Monday);
    // From a Saturday, the weekend day is that Saturday and the weekday the Monday after it, so
    // the two can lie in different weeks.
    d.weekend = !workday(from) ? from : onorafter(from, std::chrono::Saturday);
    return d;
  }
  if (weekdayDate.empty()) {
    d.weekday = onorafter(from, std::chrono::Wednesday);
  } else {
    d.weekday = parsedate(weekdayDate, "--weekday");
    if (!workday(d.weekday))
      throw UsageError("--weekday: " + isodate(d.weekday) + " is a " + dayname(d.weekday) +
                       ", not a day from Monday to Friday");
  }
  if (weekendDate.empty()) {
    d.weekend = onorafter(from, std::chrono::Saturday);
  } else {
    d.weekend = parsedate(weekendDate, "--weekend");
    if (workday(d.weekend))
      throw UsageError("--weekend: " + isodate(d.weekend) + " is a " + dayname(d.weekend) + ", not a Saturday or Sunday");
  }
  return d;
}

std::vector<OtherDay> otherdays(const Timetables& t, std::size_t pair, Day chosen, const std::vector<Row>& chosenRows,
                                bool weekend) {
  using Key = std::tuple<int, int, std::string_view>;
  // Sorted, as set_difference needs. Equal trains stay separate keys, so two against one on the
  // other day count as one missing. The views point into the trains' texts, not into the rows,
  // which may be temporary.
  auto keys = [](const std::vector<Row>& rows) {
    std::vector<Key> k;
    for (const Row& r : rows) k.emplace_back(r.depart, r.arrive, *r.train->text1);
    std::sort(k.begin(), k.end());
    return k;
  };
  const auto mine = keys(chosenRows);
  const Day monday = mondayof(chosen);
  std::vector<OtherDay> out;
  // Offsets from Monday: 0 to 4 on weekdays, 5 and 6 at the weekend.
  for (int i = weekend ? 5 : 0; i < (weekend ? 7 : 5); ++i) {
    const Day d = monday + i;
    if (d == chosen) continue;
    const auto other = keys(t.rows(pair, d, weekend));
    std::vector<Key> missing, added;
    std::set_difference(mine.begin(), mine.end(), other.begin(), other.end(), std::back_inserter(missing));
    std::set_difference(other.begin(), other.end(), mine.begin(), mine.end(), std::back_inserter(added));
    out.push_back({d, missing.size(), added.size()});
  }
  return out;
}

}  // namespace quaywise::gtfs
