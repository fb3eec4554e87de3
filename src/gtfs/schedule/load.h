// What the import takes from a feed: stops, the chosen places, and the
// trains between them on given dates.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gtfs/read/calendar.h"
#include "gtfs/read/dates.h"
#include "gtfs/read/feed.h"
#include "gtfs/read/frequencies.h"
#include "gtfs/schedule/places.h"
#include "gtfs/read/routes.h"
#include "gtfs/read/stops.h"
#include "gtfs/read/stoptimes.h"
#include "gtfs/schedule/trains.h"
#include "gtfs/read/trips.h"

namespace quaywise::gtfs {

using Pair = std::pair<Place, Place>;

// What the trips calling at both ends of a pair came to: the route types of
// those trips, and how many of them made no train of it and why.
struct PairTrips {
  std::set<long> types;
  int noPickup = 0;   // no boarding at FROM before TO
  int noDropoff = 0;  // boarding at FROM, but no alighting at TO after it
  int reversed = 0;   // TO only before FROM
};

// What calls at a stop (a station: at any of its stops): the routes' names,
// and where the trips leaving it go, the most common first.
struct StopUse {
  std::vector<std::string> routes;
  std::vector<std::string> towards;
};

class Timetables {
 public:
  // The most pairs load takes.
  static constexpr std::size_t maxPairs = 32;

  // Reads stops.txt.
  explicit Timetables(const Feed& feed);
  Timetables(const Timetables&) = delete;
  Timetables& operator=(const Timetables&) = delete;

  const std::vector<Stop>& stops() const { return stops_.list; }
  // The stops whose names hold every word, any case.
  std::vector<int> search(const std::vector<std::string>& words) const { return places_.search(words); }
  // Matches FROM or TO (see PlaceFinder::place).
  Place place(const std::string& what, std::vector<int>& apart) const { return places_.place(what, apart); }

  // Reads the rest of the feed and the trains of every pair, stop_times.txt
  // once for all of them, for the weeks of the chosen weekday and weekend
  // day. Messages go to the notes.
  void load(const std::vector<Pair>& pairs, Day weekday, Day weekend);
  // Reads the rest of the feed for what calls at each of the stops.
  std::vector<StopUse> uses(const std::vector<int>& stops);
  const std::vector<Train>& trains(std::size_t pair) const { return trains_[pair]; }
  const PairTrips& pairtrips(std::size_t pair) const { return pairTrips_[pair]; }
  const Route& routeof(const Train& t) const { return routes_[trips_[t.trip].route]; }
  // The dates the feed covers; known after load.
  const Coverage& coverage() const { return coverage_; }

  // The rows of a pair on a calendar date, in order of leaving.
  std::vector<Row> rows(std::size_t pair, Day day, bool weekend) const;
  std::vector<std::string>& notes() { return notes_; }

 private:
  // allTrips keeps every trip of trips.txt, else only those that may be needed.
  void readtables(bool allTrips);
  // stop_times.txt's calls at the marked stops, by trip and sequence.
  void readcalls(const std::vector<char>& wanted, bool allTrips);
  // Marks FROM and TO of every pair; the stops of any pair.
  std::vector<char> markstops(const std::vector<Pair>& pairs);
  void sortcalls();
  // The trains of one trip's calls [begin, end) for one pair.
  void addtrains(std::size_t pair, const Pair& places, std::size_t begin, std::size_t end);
  // Notes why a trip calling at both ends of a pair made no train of it.
  void hindered(std::size_t pair, std::size_t begin, std::size_t end);
  void repeat(std::size_t pair, const Pair& places, Train train);
  // On how many of the chosen days a train of a service runs, on day n of
  // its service day; whether it runs on any day of their weeks.
  int onchosen(int service, long n) const;
  bool inweeks(int service, long n) const;
  const std::string& towards(const Trip& trip, const Call& dep) const;

  const Feed& feed_;
  Stops stops_;
  PlaceFinder places_;
  Routes routes_;
  Services services_;
  Trips trips_;
  std::vector<Frequency> frequencies_;
  std::vector<std::vector<const Frequency*>> byTrip_;
  std::vector<Call> calls_;
  StringIndex callTexts_;  // the headsigns and tracks of the calls
  // Per pair, marks by stop: FROM and TO.
  std::vector<std::vector<char>> from_, to_;
  // By stop, two bits for each pair: FROM, then TO.
  std::vector<std::uint64_t> pairEnds_;
  std::vector<std::vector<Train>> trains_;
  std::vector<PairTrips> pairTrips_;
  Coverage coverage_;
  // Per pair, its trains on the chosen weekday and weekend day so far.
  std::vector<long> chosenTrains_;
  Day weekday_ = 0, weekend_ = 0;
  std::vector<std::string> notes_;
  std::map<std::string, std::string> firstTexts_;             // by where the train goes
  std::map<std::tuple<int, int, int>, std::string> secondTexts_;  // by stop, track and route
};

}  // namespace quaywise::gtfs
