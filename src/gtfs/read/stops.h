// stops.txt: every stop of the feed, by its id.
#pragma once

#include <string>
#include <vector>

#include "gtfs/read/feed.h"
#include "gtfs/read/stringindex.h"

namespace quaywise::gtfs {

struct Stop {
  std::string id;
  std::string name;
  int type = 0;  // location_type
  std::string parent;
  std::string platform;
  // stop_lat and stop_lon, when both are given as numbers.
  bool located = false;
  double lat = 0, lon = 0;
};

using Stops = ById<Stop>;

Stops readstops(const Feed& feed);

// What a stop is called in listings and messages: "station", "entrance",
// "node", "boarding area"; a stop inside a station "platform", any other
// "stop".
const char* stopkind(const Stop& stop);

}  // namespace quaywise::gtfs
