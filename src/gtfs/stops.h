// stops.txt: every stop of the feed, by its id.
#pragma once

#include <string>
#include <vector>

#include "gtfs/feed.h"
#include "gtfs/stringindex.h"

namespace quaywise::gtfs {

struct Stop {
  std::string id;
  std::string name;
  int type = 0;  // location_type
  std::string parent;
  std::string platform;
};

using Stops = ById<Stop>;

Stops readstops(const Feed& feed);

}  // namespace quaywise::gtfs
