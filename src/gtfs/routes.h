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

using Routes = ById<Route>;

Routes readroutes(const Feed& feed);

}  // namespace quaywise::gtfs
