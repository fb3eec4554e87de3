// trips.txt: every trip is judged, but only the trips the import may need
// are kept: those without a headsign (their last stop says where they go),
// those of frequencies.txt and those with a call at a chosen stop.
// stop_times.txt adds where each ends and, for the trips of frequencies.txt,
// where each begins.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gtfs/read/calendar.h"
#include "gtfs/read/feed.h"
#include "gtfs/read/pieces.h"
#include "gtfs/read/routes.h"
#include "gtfs/read/stringindex.h"

namespace quaywise::gtfs {

// The headsign is an index into Trips::headsigns, the first call only for
// frequencies' trips.
struct Trip {
  int route = -1;
  int service = -1;
  int headsign = -1;
  int first = -1;  // into Trips::firsts
  long lastSeq = -1;
  int lastStop = -1;  // into the stops, -1 when stops.txt lacks it
  long line = 0;  // its row of trips.txt, which orders the trips
  bool read = false;  // that row has been taken
  // Where it ends is read from stop_times.txt, and for frequencies also
  // where it begins.
  bool ends = false;
  // The table and line of the first row that named it, until read.
  const char* askedTable = nullptr;
  long askedLine = 0;
};

// The first call of a trip run by frequencies: their times count from it.
struct FirstCall {
  long seq = -1;
  std::string time;
  long line = 0;
};

// Hashes of ids, 8 bytes each: an id absent from the set is surely absent
// from the table; one present is almost surely there.
class IdSet {
 public:
  // Never 0.
  static std::uint64_t hash(std::string_view id);
  // False when the id's hash was there already.
  bool insert(std::string_view id) { return inserthash(hash(id)); }
  bool inserthash(std::uint64_t h);
  bool has(std::string_view id) const;
  // Brings the slot of a hash towards the cache before it is inserted.
  void prefetch(std::uint64_t h) const { __builtin_prefetch(slots_.data() + (static_cast<std::size_t>(h) & mask_)); }
  // Room for n ids without growing.
  void reserve(std::size_t n);

 private:
  std::size_t slot(std::uint64_t h) const;
  void grow(std::size_t slots);
  std::vector<std::uint64_t> slots_;  // 0: empty
  std::size_t mask_ = 0;  // the number of slots less 1, 0 while there are none
  std::size_t size_ = 0;
};

struct Trips : ById<Trip> {
  StringIndex headsigns;
  std::vector<FirstCall> firsts;
  IdSet all;  // every trip_id of trips.txt
  // The kept trip of an id of trips.txt, kept from now on (table and line
  // name the row asking); -1 when trips.txt has no such trip. unkept: the
  // caller has just found it is not kept yet.
  int keep(std::string_view id, const char* table, long line, bool unkept = false);
};

// Which trips readtrips keeps: those without a headsign, whose ends are
// needed; every trip, only those without a headsign needing their ends (a
// small table, which then need not be read again); or every trip, all of
// them needing their ends.
enum class KeptTrips { needed, every, all };

// Judges every row of trips.txt and keeps the trips as kept says. A large
// table is read in pieces by several threads, as split says.
Trips readtrips(const Feed& feed, const Routes& routes, const Services& services,
                KeptTrips kept = KeptTrips::needed, const Split& split = Split());
// Reads trips.txt again for the trips kept since; throws for one that the
// table does not hold after all.
void readkepttrips(const Feed& feed, const Routes& routes, const Services& services, Trips& trips,
                   const Split& split = Split());

}  // namespace quaywise::gtfs
