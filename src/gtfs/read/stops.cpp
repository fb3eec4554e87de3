/*
 * Turns the rows of stops.txt into a list of stops with an index of their ids, and names a stop's
 * kind for messages. A row with a faulty type, an empty id or a repeated one is reported through
 * the reader's fail.
 */
#include "gtfs/read/stops.h"

#include <charconv>

#include "gtfs/read/fields.h"

namespace quaywise::gtfs {

namespace {

// A latitude or longitude in degrees, within -most to most.
bool coordinate(std::string_view field, double most, double& value) {
  const std::string_view s = trim(field);
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  const auto [at, error] = std::from_chars(s.data(), end, value);
  // The number must take up the whole trimmed field: 52.5x stops at the x and is refused. A NaN
  // fails the comparisons.
  return error == std::errc() && at == end && value >= -most && value <= most;
}

}  // namespace

Stops readstops(const Feed& feed) {
  Stops stops;
  auto r = feed.table("stops.txt", true);
  const int cId = r->required("stop_id"), cName = r->required("stop_name");
  const int cType = r->column("location_type"), cParent = r->column("parent_station"),
            cCode = r->column("platform_code"), cLat = r->column("stop_lat"), cLon = r->column("stop_lon");
  while (r->next()) {
    Stop s;
    s.id = r->kept(cId);
    s.name = trim(r->kept(cName));
    const long type = parsenumber(r->field(cType));
    if (type == -2 || type > 4) r->fail(cType, quoted(r->field(cType)) + " is not a location type (0 to 4)");
    // A blank type, -1, becomes 0, so type stays within 0 to 4, the range stopkind indexes its
    // array with.
    s.type = type < 0 ? 0 : static_cast<int>(type);
    s.parent = r->kept(cParent);
    s.platform = trim(r->kept(cCode));
    // lat may already be set when the longitude is refused, so both count only when located is
    // true.
    s.located = coordinate(r->field(cLat), 90, s.lat) && coordinate(r->field(cLon), 180, s.lon);
    if (s.id.empty()) r->fail(cId, "the stop has no stop_id");
    if (stops.index.find(s.id) >= 0) r->fail(cId, "the stop_id " + quotedid(s.id) + " is used twice");
    stops.index.add(s.id);
    stops.list.push_back(std::move(s));
  }
  return stops;
}

const char* stopkind(const Stop& stop) {
  static const char* const kinds[] = {nullptr, "station", "entrance", "node", "boarding area"};
  if (stop.type != 0) return kinds[stop.type];
  return stop.parent.empty() ? "stop" : "platform";
}

}  // namespace quaywise::gtfs
