/*
 * Reads stops.txt row by row into a list and an index by id, checking each row's location type and
 * stop_id before adding it.
 */
#include "gtfs/stops.h"

#include "gtfs/fields.h"

namespace quaywise::gtfs {

Stops readstops(const Feed& feed) {
  Stops stops;
  auto r = feed.table("stops.txt", true);
  const int cId = r->required("stop_id"), cName = r->required("stop_name");
  const int cType = r->column("location_type"), cParent = r->column("parent_station"),
            cCode = r->column("platform_code");
  while (r->next()) {
    Stop s;
    s.id = r->text(cId);
    s.name = trim(r->text(cName));
    const long type = parsenumber(r->field(cType));
    if (type == -2 || type > 4) r->fail(cType, quoted(r->field(cType)) + " is not a location type (0 to 4)");
    // A blank type is read as -1 and becomes 0.
    s.type = type < 0 ? 0 : static_cast<int>(type);
    s.parent = r->text(cParent);
    s.platform = trim(r->text(cCode));
    if (s.id.empty()) r->fail(cId, "the stop has no stop_id");
    if (stops.index.find(s.id) >= 0) r->fail(cId, "the stop_id " + quotedid(s.id) + " is used twice");
    // Index and list grow together, so an id's number is its place in the list; add comes before
    // the move, which may empty s.id.
    stops.index.add(s.id);
    stops.list.push_back(std::move(s));
  }
  return stops;
}

}  // namespace quaywise::gtfs
