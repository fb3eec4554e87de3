// calendar.txt and calendar_dates.txt: on which dates each service runs.
#pragma once

#include <vector>

#include "gtfs/read/dates.h"
#include "gtfs/read/feed.h"
#include "gtfs/read/stringindex.h"

namespace quaywise::gtfs {

struct Service {
  struct Week {
    int days = 0;  // a bit for each weekday, by its c_encoding()
    Day start = 0;
    Day end = 0;
  };
  std::vector<Week> weeks;
  std::vector<Day> added;    // sorted
  std::vector<Day> removed;  // sorted
  bool runs(Day d) const;
};

using Services = ById<Service>;

// Either table may be missing, not both.
Services readservices(const Feed& feed);

// The dates a feed covers: feed_info.txt's feed_start_date and
// feed_end_date where it gives them, else the first and last date of its
// calendars.
struct Coverage {
  Day first = 1;
  Day last = 0;
  bool known() const { return first <= last; }
  bool holds(Day d) const { return !known() || (d >= first && d <= last); }
};

Coverage readcoverage(const Feed& feed, const Services& services);

}  // namespace quaywise::gtfs
