// frequencies.txt: trips run again and again at a headway.
#pragma once

#include <vector>

#include "gtfs/read/feed.h"
#include "gtfs/read/trips.h"

namespace quaywise::gtfs {

struct Frequency {
  int trip;
  int start, end, headway;  // seconds of the service day
  long line;                // in frequencies.txt
};

// Marks each trip it names to have its first call kept. The table may be
// missing.
std::vector<Frequency> readfrequencies(const Feed& feed, Trips& trips);

}  // namespace quaywise::gtfs
