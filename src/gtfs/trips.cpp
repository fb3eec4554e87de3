#include "gtfs/trips.h"

#include <algorithm>
#include <cstdint>

#include "gtfs/fields.h"

namespace quaywise::gtfs {

Trips readtrips(const Feed& feed, const Routes& routes, const Services& services) {
  // Inflated ahead in a thread of its own: the trips are read before the
  // rows of stop_times.txt can be.
  auto r = feed.table("trips.txt", true, true);
  Trips trips;
  // Room for most trips at once, from the table's size (lines of real feeds
  // run to 50 bytes and more); the index grows past it when it must.
  const std::size_t expected = std::min<std::uint64_t>(feed.size("trips.txt") / 48, 1u << 22);
  trips.index.reserve(expected);
  trips.list.reserve(expected);
  const int cRoute = r->required("route_id"), cService = r->required("service_id"), cId = r->required("trip_id"),
            cHead = r->column("trip_headsign");
  while (r->next()) {
    const std::string_view id = r->text(cId);
    if (id.empty()) r->fail(cId, "the trip has no trip_id");
    const std::size_t known = trips.index.size();
    if (static_cast<std::size_t>(trips.index.add(id)) < known)
      r->fail(cId, "the trip_id " + quotedid(id) + " is used twice");
    Trip t;
    t.route = routes.index.find(r->field(cRoute));
    if (t.route < 0) r->fail(cRoute, "the route " + quotedid(r->text(cRoute)) + " is not in routes.txt");
    t.service = services.index.find(r->field(cService));
    if (t.service < 0)
      r->fail(cService, "the service " + quotedid(r->text(cService)) + " is in neither calendar.txt nor calendar_dates.txt");
    t.headsign = trips.headsigns.add(trim(r->text(cHead)));
    trips.list.push_back(std::move(t));
  }
  return trips;
}

}  // namespace quaywise::gtfs
