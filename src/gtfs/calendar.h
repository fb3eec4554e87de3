// calendar.txt and calendar_dates.txt: on which dates each service runs.
#pragma once

#include <vector>

#include "gtfs/dates.h"
#include "gtfs/feed.h"
#include "gtfs/stringindex.h"

namespace quaywise::gtfs {

struct Service {
  struct Week {
    int days = 0;  // bit 0 Monday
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

}  // namespace quaywise::gtfs
