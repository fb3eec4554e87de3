/*
 * Reads routes.txt into a list and an id index that grow in step, so an id's number in the index
 * is its route's position in the list.
 */
#include "gtfs/read/routes.h"

#include <algorithm>

#include "gtfs/read/fields.h"

namespace quaywise::gtfs {

Routes readroutes(const Feed& feed) {
  Routes routes;
  auto r = feed.table("routes.txt", true);
  const int cId = r->required("route_id"), cShort = r->column("route_short_name"), cLong = r->column("route_long_name"),
            cType = r->column("route_type");
  while (r->next()) {
    const std::string_view id = r->kept(cId);
    if (routes.index.find(id) >= 0) r->fail(cId, "the route_id " + quotedid(id) + " is used twice");
    routes.index.add(id);
    // An unreadable type, -2 from parsenumber, is raised to -1, the same as a blank one.
    routes.list.push_back({std::string(trim(r->kept(cShort))), std::string(trim(r->kept(cLong))),
                           std::max(parsenumber(r->field(cType)), -1L)});
  }
  return routes;
}

}  // namespace quaywise::gtfs
