// The schedule: the trains between the chosen places on given dates, and
// why a pair has none; from tables read before, no I/O of its own.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gtfs/read/dates.h"
#include "gtfs/read/tables.h"
#include "gtfs/schedule/places.h"
#include "gtfs/schedule/trains.h"

namespace quaywise::gtfs {

using Pair = std::pair<Place, Place>;

// What the trips calling at both ends of a pair came to: the route types of
// those trips, and how many of them made no train of it and why.
struct PairTrips {
  std::set<long> types;
  int noPickup = 0;   // no boarding at FROM before TO
  int noDropoff = 0;  // boarding at FROM, but no alighting at TO after it
  int reversed = 0;   // TO only before FROM
  int served = 0;     // trips that make trains of it, on any date
};

// What calls at a stop (a station: at any of its stops): the routes' names,
// and where the trips leaving it go, the most common first.
struct StopUse {
  std::vector<std::string> routes;
  std::vector<std::string> towards;
};

// A trip that makes no train of a pair, and why: told, never a failure.
struct LeftOut {
  enum class Why {
    noTime,      // no time at one end: at
    earlier,     // its time at TO (at) is earlier than at FROM (from, on fromLine)
    noFirstTime  // run by frequencies, but its first call has no time
  };
  Why why;
  std::string trip;  // its trip_id
  long line = 0;     // the stop_times.txt line that tells it
  std::string at;
  long fromLine = 0;
  std::string from;
};

// The stops of the pairs' ends: those whose calls make their trains.
std::vector<char> pairstops(const Stops& stops, const std::vector<Pair>& pairs);

// The stops whose calls tell what calls at each of these: each, and a
// station's stops with it.
std::vector<char> usestops(const Stops& all, const std::vector<int>& stops);
// What calls at each of the stops, from the tables read for usestops with
// every trip kept (whether a call is its trip's last needs their ends).
std::vector<StopUse> stopuses(const Stops& all, const FeedTables& tables, const std::vector<int>& stops);

// A pair's rows on the chosen weekday and weekend day.
struct PairRows {
  std::vector<Row> weekdays, weekend;
  std::size_t size() const { return weekdays.size() + weekend.size(); }
  // The weekdays' rows, then the weekend's.
  std::vector<Row> all() const {
    std::vector<Row> rows = weekdays;
    rows.insert(rows.end(), weekend.begin(), weekend.end());
    return rows;
  }
};

// The trains of every pair, for the weeks of the chosen weekday and weekend
// day, from the tables read for pairstops.
class Timetables {
 public:
  // The most pairs it takes.
  static constexpr std::size_t maxPairs = 32;

  Timetables(const Stops& stops, FeedTables tables, const std::vector<Pair>& pairs, Day weekday, Day weekend);
  Timetables(const Timetables&) = delete;
  Timetables& operator=(const Timetables&) = delete;

  const std::vector<Train>& trains(std::size_t pair) const { return trains_[pair]; }
  const PairTrips& pairtrips(std::size_t pair) const { return pairTrips_[pair]; }
  const Route& routeof(const Train& t) const { return routes_[trips_[t.trip].route]; }
  const std::string& tripid(const Train& t) const { return trips_.index.key(t.trip); }
  const Routes& routes() const { return routes_; }
  // The dates the feed covers.
  const Coverage& coverage() const { return coverage_; }

  // The rows of a pair on a calendar date, in order of leaving.
  std::vector<Row> rows(std::size_t pair, Day day, bool weekend) const;
  // Those of the chosen days.
  PairRows chosenrows(std::size_t pair) const { return {rows(pair, weekday_, false), rows(pair, weekend_, true)}; }
  // Trips left out, and why, in the order found.
  const std::vector<LeftOut>& leftout() const { return leftOut_; }

 private:
  // Marks FROM and TO of every pair.
  void markstops(const std::vector<Pair>& pairs);
  // The trains of one trip's calls [begin, end) for one pair.
  void addtrains(std::size_t pair, const Pair& places, std::size_t begin, std::size_t end);
  // Notes why a trip calling at both ends of a pair made no train of it.
  void hindered(std::size_t pair, std::size_t begin, std::size_t end);
  void repeat(std::size_t pair, const Pair& places, Train train);
  // On how many of the chosen days a train of a service runs, on day n of
  // its service day; whether it runs on any day of their weeks.
  int onchosen(int service, long n) const;
  bool inweeks(int service, long n) const;

  const Stops& stops_;
  Routes routes_;
  Services services_;
  Trips trips_;
  std::vector<Frequency> frequencies_;
  std::vector<std::vector<const Frequency*>> byTrip_;
  std::vector<Call> calls_;
  StringIndex callTexts_;  // the headsigns and tracks of the calls
  Coverage coverage_;
  // Per pair, marks by stop: FROM and TO.
  std::vector<std::vector<char>> from_, to_;
  // By stop, two bits for each pair: FROM, then TO.
  std::vector<std::uint64_t> pairEnds_;
  std::vector<std::vector<Train>> trains_;
  std::vector<PairTrips> pairTrips_;
  // Per pair, its trains on the chosen weekday and weekend day so far.
  std::vector<long> chosenTrains_;
  Day weekday_ = 0, weekend_ = 0;
  std::vector<LeftOut> leftOut_;
  std::map<std::string, std::string> firstTexts_;             // by where the train goes
  std::map<std::tuple<int, int, int>, std::string> secondTexts_;  // by stop, track and route
};

}  // namespace quaywise::gtfs
