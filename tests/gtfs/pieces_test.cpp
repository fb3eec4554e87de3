/*
 * Checks that a table read in pieces by several workers gives the records, trips and first error
 * that one reader gives. The usual test reads a table whole, reads it again at several piece sizes
 * and compares both as plain text. The first tests drive PieceReader alone; the later ones write a
 * feed to a folder and read routes and services before the trips, which refer to both. Errors are
 * compared by message, so the line and column told are part of the result.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gtfs/read/calendar.h"
#include "gtfs/read/csv.h"
#include "gtfs/read/cutter.h"
#include "gtfs/read/feed.h"
#include "gtfs/read/pieces.h"
#include "gtfs/read/routes.h"
#include "gtfs/read/trips.h"
#include "gtfs_support.h"

namespace quaywise::gtfs {
namespace {

using testing::Tables;
using testing::TempDir;

// Each record as its line and fields.
using Records = std::vector<std::string>;

// The line comes first, so a piece that counts its lines wrongly differs even when its fields are
// right. The loop runs over the header's columns, so a short record shows its missing fields as
// empty.
std::string record(const CsvReader& r) {
  std::string rec = std::to_string(r.line());
  for (int i = 0; i < static_cast<int>(r.columns().size()); ++i) rec += "|" + std::string(r.field(i));
  return rec;
}

// What one reader over the whole table gives.
Records whole(const std::string& bytes) {
  CsvReader r(std::make_unique<PieceSource>(bytes), "t.txt");
  r.header();
  Records out;
  while (r.next()) out.push_back(record(r));
  return out;
}

// The records of the pieces as the caller takes them, and the error that
// ended them.
struct Taken {
  Records records;
  std::string error;
};

// judge sees a record before it is stored, so one that it fails by throwing is not among the
// piece's records. The workers call it, so it must bear calls from several of them at once.
Taken inpieces(const std::string& bytes, std::size_t workers, std::size_t pieceBytes,
               const std::function<void(const CsvReader&)>& judge = [](const CsvReader&) {}) {
  CsvReader table(std::make_unique<PieceSource>(bytes), "t.txt");
  table.header();
  // Made outside the try, so the records taken before an error survive it.
  Taken out;
  try {
    PieceReader<Records> pieces(
        table, workers,
        [&](CsvReader& r, Records& rs) {
          rs.clear();
          while (r.next()) {
            judge(r);
            rs.push_back(record(r));
          }
        },
        pieceBytes);
    while (const Records* rs = pieces.next()) out.records.insert(out.records.end(), rs->begin(), rs->end());
  } catch (const FeedError& e) {
    out.error = e.what();
  }
  return out;
}

// A header and n rows, some of them quoted with line breaks inside.
std::string rows(int n) {
  std::string t = "a,b\n";
  for (int i = 1; i <= n; ++i)
    t += i % 7 == 0 ? "\"" + std::to_string(i) + "\nx\",\"y,\r\nz\"\"\"\r\n" : std::to_string(i) + ",b" + std::to_string(i) + "\n";
  return t;
}

TEST(PieceReader, HandsOverThePiecesInTheTablesOrder) {
  const std::string table = rows(200);
  const Records want = whole(table);
  for (const std::size_t workers : {2, 3, 4})
    for (const std::size_t size : {1, 5, 64, 1 << 18}) {
      const Taken got = inpieces(table, workers, size);
      EXPECT_EQ(got.error, "") << workers << " workers, pieces of " << size;
      EXPECT_EQ(got.records, want) << workers << " workers, pieces of " << size;
    }
}

TEST(PieceReader, AFaultReachesTheCallerAfterThePiecesBeforeIt) {
  const std::string table = rows(200);
  const Records all = whole(table);
  // Every record from line 150 on is faulty: only the first fault is told,
  // after the records of the pieces before it.
  auto judge = [](const CsvReader& r) {
    // Throws in whichever worker meets such a line, so a later piece may fail before an earlier
    // one is done; the caller must still be told the earliest fault.
    if (r.line() >= 150) r.fail(0, "a fault");
  };
  std::size_t faulty = 0;
  while (std::stol(all[faulty]) < 150) ++faulty;
  for (const std::size_t workers : {2, 3, 4})
    for (const std::size_t size : {1, 5, 64}) {
      const Taken got = inpieces(table, workers, size, judge);
      EXPECT_EQ(got.error, "t.txt:" + std::to_string(std::stol(all[faulty])) + ": column a: a fault")
          << workers << " workers, pieces of " << size;
      // Fewer are allowed: records that share a piece with the fault are lost with it. Those that
      // did arrive must be the table's beginning, without a gap.
      ASSERT_LE(got.records.size(), faulty);
      EXPECT_EQ(got.records, Records(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(got.records.size())));
      // Pieces of a byte hold one record each: none before the fault is lost.
      if (size == 1) {
        EXPECT_EQ(got.records.size(), faulty) << workers << " workers";
      }
    }
}

TEST(PieceReader, ACallerThatStopsEarlyEndsTheWorkers) {
  const std::string bytes = rows(500);
  CsvReader table(std::make_unique<PieceSource>(bytes), "t.txt");
  table.header();
  // Pieces of 16 bytes cut 500 rows into far more than the two taken below, so work is left when
  // the test ends. Declared after bytes and table, pieces is destroyed before them, so its workers
  // end while what they read still exists.
  PieceReader<Records> pieces(
      table, 4,
      [](CsvReader& r, Records& rs) {
        rs.clear();
        while (r.next()) rs.push_back(record(r));
      },
      16);
  ASSERT_NE(pieces.next(), nullptr);
  ASSERT_NE(pieces.next(), nullptr);
  // Leaving the scope ends the workers, also those waiting for their turn.
}

// The trips as plain text: each kept trip with its fields, and the ids the
// table held.
std::vector<std::string> describe(const Trips& trips, const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < trips.size(); ++i) {
    // list and index run in parallel: the trip at place i has its id under key i. A headsign below
    // 0 means none and is shown as a dash, apart from an empty text.
    const Trip& t = trips.list[i];
    out.push_back(trips.index.key(static_cast<int>(i)) + " route " + std::to_string(t.route) + " service " +
                  std::to_string(t.service) + " headsign '" +
                  (t.headsign >= 0 ? trips.headsigns.key(t.headsign) : std::string("-")) + "' line " +
                  std::to_string(t.line) + (t.read ? " read" : " unread") + (t.ends ? " ends needed" : ""));
  }
  for (const std::string& id : ids) out.push_back(id + (trips.all.has(id) ? " in the table" : " not in the table"));
  return out;
}

// The feed's fixed tables with this trips.txt.
struct TripFeed {
  explicit TripFeed(const std::string& trips) {
    Tables t = testing::basefeed();
    t["trips.txt"] = trips;
    path = testing::writefeed(dir, t);
  }
  TempDir dir;
  std::string path;
};

// The read trips or the error, as one thread reads them or in pieces.
struct Read {
  std::vector<std::string> trips;
  std::string error;
};

// The first number is 2^40, more bytes than any table here has, where inpieces passes 0. The cast
// is needed because 1 << 40 overflows an int.
const Split oneThread{std::uint64_t(1) << 40, 1 << 18, 1};

Split inpieces(std::size_t pieceBytes) { return Split{0, pieceBytes, 3}; }

Read readall(const std::string& path, KeptTrips kept, const Split& split, const std::vector<std::string>& ids) {
  Read out;
  try {
    const Feed feed(path);
    const Routes routes = readroutes(feed);
    const Services services = readservices(feed);
    // Assigned once readtrips has returned, so after an error the trips stay empty and two failed
    // readings differ by message alone.
    out.trips = describe(readtrips(feed, routes, services, kept, split), ids);
  } catch (const FeedError& e) {
    out.error = e.what();
  }
  return out;
}

// Rows by their number, in place of the usual ones.
using Rows = std::map<int, std::string>;

// trips.txt with rows T1 to Tn of route R1 and service WK or WE; every third
// has no headsign, and a blank line follows every eleventh.
std::string tripstable(int n, const Rows& replaced = {}) {
  std::string t = "route_id,service_id,trip_id,trip_headsign\r\n";
  // Row i is on line i + 1 + (i - 1) / 11 while the rows before it take one line each: row 55 on
  // 55 + 1 + 4 = 60, row 58 on 58 + 1 + 5 = 64. The messages wanted in the tests rest on this, so
  // moving the blank lines changes them.
  for (int i = 1; i <= n; ++i) {
    const auto r = replaced.find(i);
    t += r != replaced.end() ? r->second
                             : "R1," + std::string(i % 5 == 0 ? "WE" : "WK") + ",T" + std::to_string(i) + "," +
                                   (i % 3 == 0 ? "" : " Harbour " + std::to_string(i % 4) + " ") + "\r\n";
    if (i % 11 == 0) t += "\r\n";
  }
  return t;
}

TEST(GtfsTrips, ReadInPiecesGivesWhatOneThreadGives) {
  Rows quotedHeadsigns;
  for (int i = 4; i <= 60; i += 4)
    quotedHeadsigns[i] = "R1,WK,Q" + std::to_string(i) + ",\"Harb, \"\"Pt\"\"\r\nEast\nside\"\r\n";
  // The faults stand in row 50 or later, so small pieces put them far from the table's start. T2
  // has a headsign and T3 has none, so a repeated id is tried both for a trip that
  // KeptTrips::needed leaves out and for one it keeps. The last cases fix which fault wins: within
  // a row the repeated trip_id before the missing route, between rows the earlier row.
  const struct {
    const char* what;
    std::string trips;
    std::string error;  // of both readings; empty: none
  } cases[] = {
      {"kept and other rows, CR LF and blank lines", tripstable(60), ""},
      {"quoted headsigns with line breaks", tripstable(60, quotedHeadsigns), ""},
      {"no rows", "route_id,service_id,trip_id,trip_headsign\n", ""},
      {"a route not there, late", tripstable(60, {{55, "R9,WK,X,x\r\n"}}),
       "trips.txt:60: column route_id: the route 'R9' is not in routes.txt"},
      {"a service not there, late", tripstable(60, {{58, "R1,NEVER,X,x\r\n"}}),
       "trips.txt:64: column service_id: the service 'NEVER' is in neither calendar.txt nor calendar_dates.txt"},
      {"an empty trip_id, late", tripstable(60, {{50, "R1,WK,,x\r\n"}}),
       "trips.txt:55: column trip_id: the trip has no trip_id"},
      {"a trip_id that is not UTF-8, late", tripstable(60, {{50, "R1,WK,T\xff,x\r\n"}}),
       "trips.txt:55: column trip_id: invalid UTF-8 (byte 2 of the field)"},
      {"a headsign that is not UTF-8, late",
       tripstable(60, {{50, "R1,WK,X,ab\xc3\r\n"}}),
       "trips.txt:55: column trip_headsign: invalid UTF-8 (byte 3 of the field)"},
      {"a quote never closed, late", tripstable(60, {{59, "R1,WK,X,\"x\r\n"}}),
       "trips.txt:65: column trip_headsign: the quoted field that begins on line 65 is never closed"},
      {"a trip_id used twice far apart", tripstable(60, {{50, "R1,WK,T2,x\r\n"}}),
       "trips.txt:55: column trip_id: the trip_id 'T2' is used twice"},
      {"a kept trip_id used twice far apart",
       tripstable(60, {{50, "R1,WK,T3,x\r\n"}}),
       "trips.txt:55: column trip_id: the trip_id 'T3' is used twice"},
      {"a trip_id used twice in a row whose route is not there",
       tripstable(60, {{50, "R9,WK,T2,x\r\n"}}),
       "trips.txt:55: column trip_id: the trip_id 'T2' is used twice"},
      {"a trip_id used twice, the next row faulty",
       tripstable(60, {{50, "R1,WK,T2,x\r\n"}, {51, "R9,WK,X,x\r\n"}}),
       "trips.txt:55: column trip_id: the trip_id 'T2' is used twice"},
      {"a faulty row, the next one using a trip_id twice",
       tripstable(60, {{50, "R9,WK,X,x\r\n"}, {51, "R1,WK,T2,x\r\n"}}),
       "trips.txt:55: column route_id: the route 'R9' is not in routes.txt"},
  };
  const std::vector<std::string> ids{"T1", "T3", "T59", "Q4", "Q60", "X", "T61"};
  for (const auto& c : cases) {
    const TripFeed feed(c.trips);
    for (const KeptTrips kept : {KeptTrips::needed, KeptTrips::every, KeptTrips::all}) {
      const std::string how = kept == KeptTrips::needed ? "" : kept == KeptTrips::every ? ", every trip kept" : ", all kept";
      // One thread's error is held against the fixed text; the pieces are then held against one
      // thread's whole result.
      const Read want = readall(feed.path, kept, oneThread, ids);
      EXPECT_EQ(want.error, c.error) << c.what;
      for (const std::size_t size : {1, 7, 50, 300, 1 << 18}) {
        const Read got = readall(feed.path, kept, inpieces(size), ids);
        EXPECT_EQ(got.error, want.error) << c.what << ", pieces of " << size << how;
        EXPECT_EQ(got.trips, want.trips) << c.what << ", pieces of " << size << how;
      }
    }
  }
}

// Which trips are kept, and which of them need where they end.
TEST(GtfsTrips, KeptAsAskedAndOnlyThoseWithoutHeadsignNeedTheirEnds) {
  const TripFeed feed(tripstable(12));
  // every and all keep the same twelve trips and differ in their marks: every marks the four
  // without a headsign, all marks each trip.
  const struct {
    KeptTrips kept;
    const char* ids;   // kept, in order
    const char* ends;  // those needing their ends
  } cases[] = {
      {KeptTrips::needed, "T3 T6 T9 T12", "T3 T6 T9 T12"},
      {KeptTrips::every, "T1 T2 T3 T4 T5 T6 T7 T8 T9 T10 T11 T12", "T3 T6 T9 T12"},
      {KeptTrips::all, "T1 T2 T3 T4 T5 T6 T7 T8 T9 T10 T11 T12", "T1 T2 T3 T4 T5 T6 T7 T8 T9 T10 T11 T12"},
  };
  for (const auto& c : cases)
    for (const Split& split : {oneThread, inpieces(40)}) {
      const Feed f(feed.path);
      const Routes routes = readroutes(f);
      const Services services = readservices(f);
      const Trips trips = readtrips(f, routes, services, c.kept, split);
      std::string ids, ends;
      for (std::size_t i = 0; i < trips.size(); ++i) {
        const std::string& id = trips.index.key(static_cast<int>(i));
        EXPECT_TRUE(trips.list[i].read) << id;
        ids += (ids.empty() ? "" : " ") + id;
        if (trips.list[i].ends) ends += (ends.empty() ? "" : " ") + id;
      }
      EXPECT_EQ(ids, c.ids) << static_cast<int>(c.kept) << ", " << split.workers << " workers";
      EXPECT_EQ(ends, c.ends) << static_cast<int>(c.kept) << ", " << split.workers << " workers";
    }
}

TEST(GtfsTrips, EachTripHasTheRouteAndServiceOfItsOwnRow) {
  Tables t = testing::basefeed();
  t["routes.txt"] += "R2,2,Second Line,2\n";
  // No row has a headsign, so KeptTrips::needed keeps all six, at places 0 to 5 for A to F.
  t["trips.txt"] =
      "route_id,service_id,trip_id,trip_headsign\nR1,WK,A,\nR1,WE,B,\nR2,WE,C,\nR2,WK,D,\nR1,WK,E,\nR1,WK,F,\n";
  const TempDir dir;
  const Feed feed(testing::writefeed(dir, t));
  const Routes routes = readroutes(feed);
  const Services services = readservices(feed);
  // From row to row the service changes, then the route, the service and the route again, one at a
  // time, and the last row repeats the one before. A route or service wrongly carried over from
  // the previous row would show here.
  const std::pair<const char*, const char*> want[] = {{"R1", "WK"}, {"R1", "WE"}, {"R2", "WE"},
                                                      {"R2", "WK"}, {"R1", "WK"}, {"R1", "WK"}};
  for (const Split& split : {oneThread, inpieces(1), inpieces(20)}) {
    const Trips trips = readtrips(feed, routes, services, KeptTrips::needed, split);
    ASSERT_EQ(trips.size(), 6u);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(trips.index.key(i), std::string(1, static_cast<char>('A' + i)));
      EXPECT_EQ(routes.index.key(trips[i].route), want[i].first) << trips.index.key(i);
      EXPECT_EQ(services.index.key(trips[i].service), want[i].second) << trips.index.key(i);
    }
  }
}

TEST(GtfsTrips, TripsKeptLaterAreReadAgainInPiecesAsByOneThread) {
  const std::string good = tripstable(60);
  const struct {
    const char* what;
    std::string trips;  // read again; the trips are those of good
    std::vector<std::string> kept;
    std::string error;
  } cases[] = {
      {"trips early and late", good, {"T2", "T58", "T1", "T31", "T60"}, ""},
      {"a trip the table lacks", tripstable(50), {"T2", "T58", "T20"},
       "stop_times.txt:7: column trip_id: the trip 'T58' is not in trips.txt"},
      // The reading ends with the last trip asked for: a fault after it is not reached.
      {"a fault after the last trip asked for",
       tripstable(60, {{59, "R1,WK,X,\"x\r\n"}}), {"T2", "T40"}, ""},
      {"a fault in the row of a trip asked for",
       tripstable(60, {{44, "R1,NEVER,T44,x\r\n"}}), {"T2", "T44", "T50"},
       "trips.txt:48: column service_id: the service 'NEVER' is in neither calendar.txt nor calendar_dates.txt"},
      {"a fault before the row of a trip asked for",
       tripstable(60, {{44, "R1,WK,\"T44,x\r\n"}}), {"T2", "T50"},
       "trips.txt:48: column trip_id: the quoted field that begins on line 48 is never closed"},
  };
  // Stays good in each case, so a fault can come only from the second reading, that of again.
  const TripFeed first(good);
  for (const auto& c : cases) {
    const TripFeed again(c.trips);
    auto read = [&](const Split& split) {
      Read out;
      try {
        const Feed feed(first.path);
        const Routes routes = readroutes(feed);
        const Services services = readservices(feed);
        Trips trips = readtrips(feed, routes, services);
        // The file and line say where the trip was asked for and return in the message when the
        // table lacks it, as for T58 in a table of 50 rows.
        for (const std::string& id : c.kept) trips.keep(id, "stop_times.txt", 7);
        const Feed later(again.path);
        readkepttrips(later, routes, services, trips, split);
        out.trips = describe(trips, c.kept);
      } catch (const FeedError& e) {
        out.error = e.what();
      }
      return out;
    };
    const Read want = read(oneThread);
    EXPECT_EQ(want.error, c.error) << c.what;
    // At 1 << 18 bytes T40 and the open quote of row 59 lie in one piece, so ending with the last
    // trip asked for must hold inside a piece too.
    for (const std::size_t size : {1, 7, 50, 300, 1 << 18}) {
      const Read got = read(inpieces(size));
      EXPECT_EQ(got.error, want.error) << c.what << ", pieces of " << size;
      EXPECT_EQ(got.trips, want.trips) << c.what << ", pieces of " << size;
    }
  }
}

}  // namespace
}  // namespace quaywise::gtfs
