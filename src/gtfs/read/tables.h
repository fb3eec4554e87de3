// The tables of a feed that the trains of some stops need, read for them:
// stop_times.txt once, as a stream, while the smaller tables are read.
#pragma once

#include <utility>
#include <vector>

#include "gtfs/read/calendar.h"
#include "gtfs/read/feed.h"
#include "gtfs/read/frequencies.h"
#include "gtfs/read/routes.h"
#include "gtfs/read/stops.h"
#include "gtfs/read/stoptimes.h"
#include "gtfs/read/stringindex.h"
#include "gtfs/read/trips.h"

namespace quaywise::gtfs {

struct FeedTables {
  Routes routes;
  Services services;
  Coverage coverage;
  Trips trips;
  std::vector<Frequency> frequencies;
  // The calls at the wanted stops, by trip (in the order of trips.txt) and
  // stop sequence.
  std::vector<Call> calls;
  StringIndex callTexts;  // the headsigns and tracks of the calls
};

// The tables for the calls at the stops marked in wanted. allTrips keeps
// every trip of trips.txt and where each ends, else only those that may
// be needed.
FeedTables readtables(const Feed& feed, const Stops& stops, const std::vector<char>& wanted, bool allTrips);

// transfers.txt's pairs of known stops; the table is optional.
using Transfers = std::vector<std::pair<int, int>>;
Transfers readtransfers(const Feed& feed, const Stops& stops);

}  // namespace quaywise::gtfs
