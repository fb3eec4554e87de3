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

struct Stops {
  std::vector<Stop> list;
  StringIndex index;  // by stop_id, in the order of list
  const Stop& operator[](int i) const { return list[static_cast<std::size_t>(i)]; }
  std::size_t size() const { return list.size(); }
};

Stops readstops(const Feed& feed);

}  // namespace quaywise::gtfs
