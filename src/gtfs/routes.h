// routes.txt: the routes' names, by route_id.
#pragma once

#include <string>
#include <vector>

#include "gtfs/feed.h"
#include "gtfs/stringindex.h"

namespace quaywise::gtfs {

struct Route {
  std::string shortName, longName;
};

struct Routes {
  std::vector<Route> list;
  StringIndex index;  // by route_id
  const Route& operator[](int i) const { return list[static_cast<std::size_t>(i)]; }
};

Routes readroutes(const Feed& feed);

}  // namespace quaywise::gtfs
