// The days an import chooses, and how the other days of their weeks differ.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "gtfs/read/dates.h"
#include "gtfs/schedule/timetables.h"

namespace quaywise::gtfs {

// Weekday rows are the trains of the weekday, weekend rows those of the
// weekend day.
struct ChosenDays {
  Day weekday = 0, weekend = 0;
};

// From the first day asked for (--date, else today): the first Wednesday
// and the first Saturday on or after it, unless --weekday or --weekend
// (YYYY-MM-DD, empty when not given) choose; with nearest, the first day
// of each day type on or after it. Throws UsageError.
ChosenDays choosedays(Day from, const std::string& weekdayDate, const std::string& weekendDate, bool nearest);

// Another day of the chosen day's week, by what a passenger sees (the
// times at FROM and at TO and where the train goes): the trains of the
// chosen day it lacks, and those it has more.
struct OtherDay {
  Day day = 0;
  std::size_t missing = 0, added = 0;
  bool same() const { return missing == 0 && added == 0; }
};

// The other days of the chosen day's week of its day type, Monday first.
std::vector<OtherDay> otherdays(const Timetables& t, std::size_t pair, Day chosen, const std::vector<Row>& chosenRows,
                                bool weekend);

}  // namespace quaywise::gtfs
