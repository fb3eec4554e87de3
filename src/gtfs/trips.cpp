#include "gtfs/trips.h"

#include <algorithm>
#include <functional>

#include "gtfs/fields.h"

namespace quaywise::gtfs {

namespace {

std::uint64_t hashid(std::string_view id) {
  const std::uint64_t h = std::hash<std::string_view>()(id);
  return h == 0 ? 1 : h;
}

struct TripColumns {
  int route, service, id, headsign;
};

TripColumns tripcolumns(const CsvReader& r) {
  return {r.required("route_id"), r.required("service_id"), r.required("trip_id"), r.column("trip_headsign")};
}

// The current row's route, service and headsign into t; throws for a
// route or service that is not there.
void taketrip(const CsvReader& r, const TripColumns& c, const Routes& routes, const Services& services, Trips& trips,
              Trip* t) {
  const int route = routes.index.find(r.field(c.route));
  if (route < 0) r.fail(c.route, "the route " + quotedid(r.text(c.route)) + " is not in routes.txt");
  const int service = services.index.find(r.field(c.service));
  if (service < 0)
    r.fail(c.service, "the service " + quotedid(r.text(c.service)) + " is in neither calendar.txt nor calendar_dates.txt");
  const std::string_view headsign = trim(r.text(c.headsign));
  if (t == nullptr) return;
  t->route = route;
  t->service = service;
  t->headsign = trips.headsigns.add(headsign);
  t->line = r.line();
  t->read = true;
  t->askedTable = nullptr;
}

// Whether a row of trips.txt before line has the trip_id id (two ids whose
// hashes meet).
bool before(const Feed& feed, std::string_view id, long line) {
  auto r = feed.table("trips.txt", true);
  const int c = r->required("trip_id");
  while (r->next() && r->line() < line)
    if (r->field(c) == id) return true;
  return false;
}

}  // namespace

std::size_t IdSet::slot(std::uint64_t h) const {
  std::size_t i = static_cast<std::size_t>(h) & (slots_.size() - 1);
  while (slots_[i] != 0 && slots_[i] != h) i = (i + 1) & (slots_.size() - 1);
  return i;
}

void IdSet::reserve(std::size_t n) {
  std::size_t slots = 1024;
  while (slots * 3 < n * 4) slots *= 2;
  if (slots > slots_.size()) grow(slots);
}

void IdSet::grow(std::size_t slots) {
  std::vector<std::uint64_t> old(slots, 0);
  old.swap(slots_);
  for (const std::uint64_t h : old)
    if (h != 0) slots_[slot(h)] = h;
}

bool IdSet::insert(std::string_view id) {
  // At most three quarters full.
  if ((size_ + 1) * 4 > slots_.size() * 3) grow(slots_.empty() ? 1024 : slots_.size() * 2);
  const std::uint64_t h = hashid(id);
  const std::size_t i = slot(h);
  if (slots_[i] == h) return false;
  slots_[i] = h;
  ++size_;
  return true;
}

bool IdSet::has(std::string_view id) const {
  if (slots_.empty()) return false;
  const std::uint64_t h = hashid(id);
  return slots_[slot(h)] == h;
}

int Trips::keep(std::string_view id, const char* table, long line) {
  const int known = index.find(id);
  if (known >= 0) return known;
  if (!all.has(id)) return -1;
  const int i = index.add(id);
  list.emplace_back();
  list.back().askedTable = table;
  list.back().askedLine = line;
  return i;
}

Trips readtrips(const Feed& feed, const Routes& routes, const Services& services, bool all) {
  // Inflated ahead in a thread of its own: the trips are read before the
  // rows of stop_times.txt can be.
  auto r = feed.table("trips.txt", true, true);
  Trips trips;
  // Room for most trips at once, from the table's size (lines of real feeds
  // run to 50 bytes and more).
  trips.all.reserve(std::min<std::uint64_t>(feed.size("trips.txt") / 48, 1u << 24));
  const TripColumns c = tripcolumns(*r);
  while (r->next()) {
    const std::string_view id = r->text(c.id);
    if (id.empty()) r->fail(c.id, "the trip has no trip_id");
    if (!trips.all.insert(id) && (trips.index.find(id) >= 0 || before(feed, id, r->line())))
      r->fail(c.id, "the trip_id " + quotedid(id) + " is used twice");
    // Kept when it has no headsign: its last stop is then where it goes.
    const bool kept = all || trim(r->field(c.headsign)).empty();
    Trip* t = nullptr;
    if (kept) {
      trips.index.add(id);
      t = &trips.list.emplace_back();
    }
    taketrip(*r, c, routes, services, trips, t);
  }
  return trips;
}

void readkepttrips(const Feed& feed, const Routes& routes, const Services& services, Trips& trips) {
  std::size_t left = 0;
  for (const Trip& t : trips.list) left += t.read ? 0 : 1;
  if (left == 0) return;
  auto r = feed.table("trips.txt", true, true);
  const TripColumns c = tripcolumns(*r);
  while (left > 0 && r->next()) {
    const int i = trips.index.find(r->field(c.id));
    if (i < 0 || trips[i].read) continue;
    taketrip(*r, c, routes, services, trips, &trips[i]);
    --left;
  }
  for (std::size_t i = 0; i < trips.size(); ++i)
    if (!trips.list[i].read)
      throw FeedError(std::string(trips.list[i].askedTable) + ":" + std::to_string(trips.list[i].askedLine) +
                      ": column trip_id: the trip " + quotedid(trips.index.key(static_cast<int>(i))) +
                      " is not in trips.txt");
}

}  // namespace quaywise::gtfs
