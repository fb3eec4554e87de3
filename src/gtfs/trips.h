// trips.txt: every trip of the feed with its route, service and headsign;
// stop_times.txt adds where each ends and, for the trips of frequencies.txt,
// where each begins.
#pragma once

#include <string>
#include <vector>

#include "gtfs/calendar.h"
#include "gtfs/feed.h"
#include "gtfs/routes.h"
#include "gtfs/stringindex.h"

namespace quaywise::gtfs {

// Kept for every trip of the feed, so kept small: the headsign is an index
// into Trips::headsigns, the first call only for frequencies' trips.
struct Trip {
  int route = -1;
  int service = -1;
  int headsign = -1;
  int first = -1;  // into Trips::firsts
  long lastSeq = -1;
  std::string lastStop;
};

// The first call of a trip run by frequencies: their times count from it.
struct FirstCall {
  long seq = -1;
  std::string time;
  long line = 0;
};

struct Trips : ById<Trip> {
  StringIndex headsigns;
  std::vector<FirstCall> firsts;
};

Trips readtrips(const Feed& feed, const Routes& routes, const Services& services);

}  // namespace quaywise::gtfs
