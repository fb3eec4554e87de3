/*
 * Reduces route types to one word with its plural: each type maps to a word, and a set keeps that
 * word only when all its types share it.
 */
#include "gtfs/schedule/vehicles.h"

#include <cstring>
#include <set>

namespace quaywise::gtfs {

Vehicle vehicleof(long type) {
  // Upper bounds are exclusive: 999 is still a tram, 1000 a ferry.
  if (type == 0 || (type >= 900 && type < 1000)) return {"tram", "trams"};
  if (type == 1 || (type >= 400 && type < 500)) return {"subway", "subways"};
  if (type == 3 || type == 11 || (type >= 200 && type < 300) || (type >= 700 && type < 900)) return {"bus", "buses"};
  if (type == 4 || type == 1000 || type == 1200) return {"ferry", "ferries"};
  return {"train", "trains"};
}

namespace {

Vehicle commonvehicle(const std::set<long>& types) {
  if (types.empty()) return {"train", "trains"};
  const Vehicle first = vehicleof(*types.begin());
  // Words are compared, not types: 3 and 700 stay "bus", while 0 and 3 give "train".
  for (const long type : types)
    if (std::strcmp(vehicleof(type).one, first.one) != 0) return {"train", "trains"};
  return first;
}

}  // namespace

Vehicle vehicleof(const PairTrips& t) { return commonvehicle(t.types); }

Vehicle vehicleof(const Timetables& t, std::size_t pair) {
  if (!t.pairtrips(pair).types.empty()) return vehicleof(t.pairtrips(pair));
  std::set<long> types;
  for (const Route& r : t.routes().list) types.insert(r.type);
  return commonvehicle(types);
}

// Zero takes the plural, as in "0 buses".
std::string count(std::size_t n, const Vehicle& v) { return std::to_string(n) + " " + (n == 1 ? v.one : v.many); }

}  // namespace quaywise::gtfs
