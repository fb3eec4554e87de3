// routes.txt: the routes' names, by route_id.
#pragma once

#include <string>
#include <vector>

#include "gtfs/read/feed.h"
#include "gtfs/read/stringindex.h"

namespace quaywise::gtfs {

struct Route {
  std::string shortName, longName;
  long type = -1;  // route_type, -1 when blank or unreadable
};

using Routes = ById<Route>;

Routes readroutes(const Feed& feed);

}  // namespace quaywise::gtfs
