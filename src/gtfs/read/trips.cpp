#include "gtfs/read/trips.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "gtfs/read/fields.h"

namespace quaywise::gtfs {

namespace {

struct TripColumns {
  int route, service, id, headsign;
};

// The columns read; the others of plain records are not split.
TripColumns tripcolumns(CsvReader& r) {
  const TripColumns c{r.required("route_id"), r.required("service_id"), r.required("trip_id"), r.column("trip_headsign")};
  r.limit(static_cast<std::size_t>(std::max({c.route, c.service, c.id, c.headsign})) + 1);
  return c;
}

// The id of the current row; throws for one that is empty or not UTF-8.
std::string_view tripid(const CsvReader& r, const TripColumns& c) {
  const std::string_view id = r.text(c.id);
  if (id.empty()) r.fail(c.id, "the trip has no trip_id");
  return id;
}

struct TripFields {
  int route = -1;
  int service = -1;
  std::string_view headsign;  // without the blanks around it
};

// Judges rows: their route, service and headsign. Rows of one route and
// service follow each other, so the last ones found are kept.
class Judge {
 public:
  Judge(const TripColumns& c, const Routes& routes, const Services& services)
      : c_(c), routes_(routes), services_(services) {}
  // Throws for a route or service that is not there.
  TripFields operator()(const CsvReader& r) {
    const std::string_view route = r.field(c_.route);
    if (routeIndex_ < 0 || route != route_) {
      const int i = routes_.index.find(route);
      if (i < 0) r.fail(c_.route, "the route " + quotedid(r.text(c_.route)) + " is not in routes.txt");
      route_.assign(route);
      routeIndex_ = i;
    }
    const std::string_view service = r.field(c_.service);
    if (serviceIndex_ < 0 || service != service_) {
      const int i = services_.index.find(service);
      if (i < 0)
        r.fail(c_.service,
               "the service " + quotedid(r.text(c_.service)) + " is in neither calendar.txt nor calendar_dates.txt");
      service_.assign(service);
      serviceIndex_ = i;
    }
    return {routeIndex_, serviceIndex_, trim(r.text(c_.headsign))};
  }

 private:
  const TripColumns c_;
  const Routes& routes_;
  const Services& services_;
  std::string route_, service_;
  int routeIndex_ = -1, serviceIndex_ = -1;  // -1 until one is found
};

void take(Trips& trips, Trip& t, const TripFields& f, long line, bool ends) {
  t.route = f.route;
  t.service = f.service;
  t.headsign = trips.headsigns.add(f.headsign);
  if (trips.headsigns.bytes() > mostHeadsignText)
    throw FeedError("trips.txt", line, "trip_headsign",
                    "the headsigns of the trips kept run past " + std::to_string(mostHeadsignText >> 20) +
                        " MiB, the most the import keeps");
  t.line = line;
  t.read = true;
  t.ends = t.ends || ends;
  t.askedTable = nullptr;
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

// Throws when a row before line had the id; table names the column.
void once(const Feed& feed, Trips& trips, const CsvReader& table, int column, std::uint64_t hash, std::string_view id,
          long line) {
  if (trips.all.inserthash(hash) || (trips.index.find(id) < 0 && !before(feed, id, line))) return;
  throw FeedError(table.name(), line, table.columns()[static_cast<std::size_t>(column)],
                  "the trip_id " + quotedid(id) + " is used twice");
}

// A row of trips.txt as a worker split it, its texts in the piece's bytes.
struct SplitTrip {
  std::uint64_t hash = 0;
  long line = 0;
  int trip = -1;  // the kept trip, when read again
  int route = -1, service = -1;
  std::uint32_t id = 0, idSize = 0, headsign = 0, headsignSize = 0;
  bool kept = false;
  bool ends = false;  // a kept trip whose ends are needed
  bool faulty = true;  // the piece's error is this row's, told after its id is judged
};

// The rows of one piece up to the first fault, which is told when the rows
// before it are taken.
struct TripPiece {
  std::string bytes;
  std::vector<SplitTrip> rows;
  std::exception_ptr error;
  void clear() {
    bytes.clear();
    rows.clear();
    error = nullptr;
  }
  std::uint32_t add(std::string_view s) {
    const auto at = static_cast<std::uint32_t>(bytes.size());
    bytes.append(s);
    return at;
  }
  std::string_view text(std::uint32_t at, std::uint32_t size) const { return {bytes.data() + at, size}; }
  TripFields fields(const SplitTrip& row) const { return {row.route, row.service, text(row.headsign, row.headsignSize)}; }
};

// Splits the rows of a piece until one is faulty; keep tells which rows
// are taken whole.
template <typename Keep>
void splittrips(CsvReader& r, const TripColumns& c, const Routes& routes, const Services& services, TripPiece& out,
                const Keep& keep) {
  out.clear();
  Judge judge(c, routes, services);
  try {
    while (r.next()) {
      SplitTrip row;
      if (!keep(r, row)) continue;
      out.rows.push_back(row);
      const TripFields f = judge(r);
      SplitTrip& kept = out.rows.back();
      kept.route = f.route;
      kept.service = f.service;
      if (kept.kept) {
        kept.headsign = out.add(f.headsign);
        kept.headsignSize = static_cast<std::uint32_t>(f.headsign.size());
      }
      kept.faulty = false;
    }
  } catch (...) {
    out.error = std::current_exception();
  }
}

// Rows ahead of the one taken whose slots are fetched towards the cache.
constexpr std::size_t prefetched = 32;

}  // namespace

std::uint64_t IdSet::hash(std::string_view id) {
  const std::uint64_t h = idhash(id);
  return h == 0 ? 1 : h;
}

std::size_t IdSet::slot(std::uint64_t h) const {
  std::size_t i = static_cast<std::size_t>(h) & mask_;
  while (slots_[i] != 0 && slots_[i] != h) i = (i + 1) & mask_;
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
  mask_ = slots - 1;
  for (const std::uint64_t h : old)
    if (h != 0) slots_[slot(h)] = h;
}

bool IdSet::inserthash(std::uint64_t h) {
  // At most three quarters full.
  if ((size_ + 1) * 4 > slots_.size() * 3) grow(slots_.empty() ? 1024 : slots_.size() * 2);
  const std::size_t i = slot(h);
  if (slots_[i] == h) return false;
  slots_[i] = h;
  ++size_;
  return true;
}

bool IdSet::has(std::string_view id) const {
  if (slots_.empty()) return false;
  const std::uint64_t h = hash(id);
  return slots_[slot(h)] == h;
}

int Trips::keep(std::string_view id, const char* table, long line, bool unkept) {
  const int known = unkept ? -1 : index.find(id);
  if (known >= 0) return known;
  if (!all.has(id)) return -1;
  const int i = index.addnew(id);
  list.emplace_back();
  list.back().askedTable = table;
  list.back().askedLine = line;
  return i;
}

Trips readtrips(const Feed& feed, const Routes& routes, const Services& services, KeptTrips kept, const Split& split) {
  // Inflated ahead in a thread of its own: the trips are read before the
  // rows of stop_times.txt can be.
  auto r = feed.table("trips.txt", true, true);
  Trips trips;
  // Room for most trips at once, from the table's size (lines of real feeds
  // run to 50 bytes and more).
  const std::uint64_t size = feed.size("trips.txt");
  trips.all.reserve(std::min<std::uint64_t>(size / 48, 1u << 24));
  const TripColumns c = tripcolumns(*r);
  // Its ends are needed when it has no headsign: its last stop is then
  // where it goes.
  auto ends = [&](const CsvReader& row) { return kept == KeptTrips::all || trim(row.field(c.headsign)).empty(); };
  const bool every = kept != KeptTrips::needed;
  // Workers judge the rows (one, a small table); the ids are told apart
  // here, in the table's order.
  {
    PieceReader<TripPiece> pieces(
        *r, split.pieces(size) ? split.workers : 1,
        [&](CsvReader& p, TripPiece& out) {
          splittrips(p, c, routes, services, out, [&](const CsvReader& row, SplitTrip& s) {
            const std::string_view id = tripid(row, c);
            s.hash = IdSet::hash(id);
            s.line = row.line();
            s.id = out.add(id);
            s.idSize = static_cast<std::uint32_t>(id.size());
            s.ends = ends(row);
            s.kept = every || s.ends;
            return true;
          });
        },
        split.pieceBytes);
    while (const TripPiece* p = pieces.next()) {
      const std::vector<SplitTrip>& rows = p->rows;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i + prefetched < rows.size()) trips.all.prefetch(rows[i + prefetched].hash);
        const SplitTrip& row = rows[i];
        const std::string_view id = p->text(row.id, row.idSize);
        once(feed, trips, *r, c.id, row.hash, id, row.line);
        if (row.faulty) break;
        if (!row.kept) continue;
        trips.index.add(id);
        take(trips, trips.list.emplace_back(), p->fields(row), row.line, row.ends);
      }
      if (p->error) std::rethrow_exception(p->error);
    }
  }
  return trips;
}

void readkepttrips(const Feed& feed, const Routes& routes, const Services& services, Trips& trips,
                   const Split& split) {
  std::size_t left = 0;
  for (const Trip& t : trips.list) left += t.read ? 0 : 1;
  if (left == 0) return;
  auto r = feed.table("trips.txt", true, true);
  const TripColumns c = tripcolumns(*r);
  {
    // The trips to find, fixed while the workers look for them.
    std::vector<char> wanted(trips.size(), 0);
    for (std::size_t i = 0; i < trips.size(); ++i) wanted[i] = trips.list[i].read ? 0 : 1;
    PieceReader<TripPiece> pieces(
        *r, split.pieces(feed.size("trips.txt")) ? split.workers : 1,
        [&](CsvReader& p, TripPiece& out) {
          splittrips(p, c, routes, services, out, [&](const CsvReader& row, SplitTrip& s) {
            s.trip = trips.index.find(row.field(c.id));
            if (s.trip < 0 || wanted[static_cast<std::size_t>(s.trip)] == 0) return false;
            s.line = row.line();
            s.kept = true;
            return true;
          });
        },
        split.pieceBytes);
    while (left > 0) {
      const TripPiece* p = pieces.next();
      if (p == nullptr) break;
      for (const SplitTrip& row : p->rows) {
        if (row.faulty) break;
        take(trips, trips[row.trip], p->fields(row), row.line, false);
        if (--left == 0) break;
      }
      if (left > 0 && p->error) std::rethrow_exception(p->error);
    }
  }
  for (std::size_t i = 0; i < trips.size(); ++i)
    if (!trips.list[i].read)
      throw FeedError(trips.list[i].askedTable, trips.list[i].askedLine, "trip_id",
                      "the trip " + quotedid(trips.index.key(static_cast<int>(i))) + " is not in trips.txt");
}

}  // namespace quaywise::gtfs
