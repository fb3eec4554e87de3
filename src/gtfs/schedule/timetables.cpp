/*
 * Turns the calls of a feed's trips into trains for each pair of FROM and TO, and those into rows
 * for a calendar date. The constructor marks the pairs' stops, walks the calls trip by trip and
 * hands a trip that touches both ends of a pair to addtrains, which makes a train, lets repeat
 * multiply it by frequencies.txt, or records why there is none. Times count from the start of the
 * service day and may pass its end, so the calendar day is the service day plus the whole days in
 * the departure. Separately, stopuses sums up the routes and destinations at given stops.
 */
#include "gtfs/schedule/timetables.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include "gtfs/read/fields.h"
#include "menu/menufile.h"

namespace quaywise::gtfs {

namespace {

// Where the train goes: the stop's headsign, the trip's, or the name of its
// last stop (its station's, when it has one).
const std::string& towards(const Stops& stops, const Trips& trips, const StringIndex& callTexts, const Trip& trip,
                           const Call& dep) {
  // The result is a reference, so the empty answer needs a string that outlives the call.
  static const std::string nowhere;
  const std::string& callHead = callTexts.key(dep.headsign);
  if (!callHead.empty()) return callHead;
  const std::string& tripHead = trips.headsigns.key(trip.headsign);
  if (!tripHead.empty()) return tripHead;
  const int s = trip.lastStop;
  if (s < 0) return nowhere;
  const Stop& stop = stops[s];
  if (!stop.parent.empty()) {
    const int parent = stops.index.find(stop.parent);
    if (parent >= 0) return stops[parent].name;
  }
  return stop.name;
}

// Names in order, numbers by their value: 2 before 10.
bool namebefore(const std::string& a, const std::string& b) {
  // Fewer than ten digits always fit a long. Numbers come before other names, and equal values
  // such as 07 and 7 are ordered as text, so a set keeps both.
  const bool na = digits(a) && a.size() < 10, nb = digits(b) && b.size() < 10;
  if (na != nb) return na;
  if (na) return std::stol(a) != std::stol(b) ? std::stol(a) < std::stol(b) : a < b;
  return a < b;
}

}  // namespace

namespace {

// Each stop stands for itself and, a station, for the stops inside it: by
// stop, the stops asked about that it stands for.
std::vector<std::vector<int>> standsfor(const Stops& all, const std::vector<int>& stops) {
  // Holds positions in stops, not stop numbers. Asked about station S and its platform A, in that
  // order, S gets {0}, A gets {1, 0} and another platform of S gets {0}.
  std::vector<std::vector<int>> of(all.size());
  for (std::size_t k = 0; k < stops.size(); ++k) of[static_cast<std::size_t>(stops[k])].push_back(static_cast<int>(k));
  for (std::size_t i = 0; i < all.size(); ++i) {
    const int parent = all.list[i].parent.empty() ? -1 : all.index.find(all.list[i].parent);
    if (parent < 0 || all[parent].type != 1 || of[static_cast<std::size_t>(parent)].empty()) continue;
    // A station naming itself as parent already has its own entry; adding it again would also grow
    // the list being walked.
    for (const int k : of[static_cast<std::size_t>(parent)])
      if (static_cast<int>(i) != stops[static_cast<std::size_t>(k)]) of[i].push_back(k);
  }
  return of;
}

}  // namespace

std::vector<char> usestops(const Stops& all, const std::vector<int>& stops) {
  const std::vector<std::vector<int>> of = standsfor(all, stops);
  std::vector<char> wanted(all.size(), 0);
  for (std::size_t i = 0; i < all.size(); ++i) wanted[i] = of[i].empty() ? 0 : 1;
  return wanted;
}

std::vector<StopUse> stopuses(const Stops& all, const FeedTables& t, const std::vector<int>& stops) {
  const std::vector<std::vector<int>> of = standsfor(all, stops);
  // The comparator is a function pointer, so every set must be built with it; a default-made set
  // would hold a null one.
  std::vector<std::set<std::string, decltype(&namebefore)>> routes(stops.size(),
                                                                    std::set<std::string, decltype(&namebefore)>(namebefore));
  std::vector<std::map<std::string, int>> goesTo(stops.size());
  for (const Call& c : t.calls) {
    const Trip& trip = t.trips[c.trip];
    const Route& route = t.routes[trip.route];
    const std::string& name = route.shortName.empty() ? route.longName : route.shortName;
    // A trip's last call leads nowhere, and one without boarding is no departure; both still count
    // for the route names.
    const bool leaves = c.pickup && c.seq != trip.lastSeq;
    const std::string goes = leaves ? towards(all, t.trips, t.callTexts, trip, c) : std::string();
    for (const int k : of[static_cast<std::size_t>(c.stop)]) {
      if (!name.empty()) routes[static_cast<std::size_t>(k)].insert(name);
      if (!goes.empty()) ++goesTo[static_cast<std::size_t>(k)][goes];
    }
  }
  std::vector<StopUse> out(stops.size());
  for (std::size_t k = 0; k < stops.size(); ++k) {
    out[k].routes.assign(routes[k].begin(), routes[k].end());
    std::vector<std::pair<int, std::string>> byCount;
    // Counts are negated so that an ascending sort puts the most common first and equal counts by
    // name: Mill 5, Harbour 3 and Airport 3 come out as Mill, Airport, Harbour.
    for (const auto& [goes, n] : goesTo[k]) byCount.emplace_back(-n, goes);
    std::sort(byCount.begin(), byCount.end());
    for (const auto& [n, goes] : byCount) out[k].towards.push_back(goes);
  }
  return out;
}

Timetables::Timetables(const Stops& stops, FeedTables tables, const std::vector<Pair>& pairs, Day weekday, Day weekend)
    : stops_(stops), routes_(std::move(tables.routes)), services_(std::move(tables.services)),
      trips_(std::move(tables.trips)), frequencies_(std::move(tables.frequencies)), calls_(std::move(tables.calls)),
      callTexts_(std::move(tables.callTexts)), coverage_(tables.coverage), weekday_(weekday), weekend_(weekend) {
  // Must come before the walk over the calls, which reads pairEnds_ and, through addtrains, from_
  // and to_.
  markstops(pairs);
  if (!frequencies_.empty()) {
    byTrip_.assign(trips_.size(), {});
    // These pointers lead into frequencies_, which must not grow or be replaced while byTrip_ is
    // in use.
    for (const Frequency& f : frequencies_) byTrip_[static_cast<std::size_t>(f.trip)].push_back(&f);
  }
  trains_.assign(pairs.size(), {});
  pairTrips_.assign(pairs.size(), {});
  chosenTrains_.assign(pairs.size(), 0);
  // Only a trip that calls at both ends of a pair can make a train of it
  // or be told as hindered: the ends a trip calls at are gathered first.
  for (std::size_t begin = 0; begin < calls_.size();) {
    // Calls of one trip must lie next to each other and in sequence: a trip split in two would be
    // taken for two trips.
    std::size_t end = begin;
    std::uint64_t at = 0;
    for (; end < calls_.size() && calls_[end].trip == calls_[begin].trip; ++end)
      at |= pairEnds_[static_cast<std::size_t>(calls_[end].stop)];
    // Pair p owns bits 2p and 2p + 1; for pair 1, a value of 12 shifted right by 2 gives 3, both
    // ends. 64 bits have room for 32 pairs.
    for (std::size_t p = 0; p < pairs.size(); ++p)
      if ((at >> (2 * p) & 3) == 3) addtrains(p, pairs[p], begin, end);
    begin = end;
  }
}

// The command line allows no more pairs than the menu has rows.
static_assert(menuRows <= Timetables::maxPairs);

std::vector<char> pairstops(const Stops& stops, const std::vector<Pair>& pairs) {
  std::vector<char> wanted(stops.size(), 0);
  for (const Pair& p : pairs)
    for (const Place* place : {&p.first, &p.second})
      for (const int s : place->stops) wanted[static_cast<std::size_t>(s)] = 1;
  return wanted;
}

// Keeps the same marks twice: from_ and to_ by pair, for scanning a trip's calls, and pairEnds_ by
// stop, to rule a trip out for all pairs at once.
void Timetables::markstops(const std::vector<Pair>& pairs) {
  const std::size_t n = stops_.size();
  from_.assign(pairs.size(), std::vector<char>(n, 0));
  to_.assign(pairs.size(), std::vector<char>(n, 0));
  pairEnds_.assign(n, 0);
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    for (const int s : pairs[p].first.stops) {
      from_[p][static_cast<std::size_t>(s)] = 1;
      pairEnds_[static_cast<std::size_t>(s)] |= std::uint64_t{1} << (2 * p);
    }
    for (const int s : pairs[p].second.stops) {
      to_[p][static_cast<std::size_t>(s)] = 1;
      pairEnds_[static_cast<std::size_t>(s)] |= std::uint64_t{2} << (2 * p);
    }
  }
}

void Timetables::addtrains(std::size_t p, const Pair& places, std::size_t begin, std::size_t end) {
  // The first call at FROM that lets passengers on, then the first after
  // it at TO that lets them off.
  const Call* dep = nullptr;
  const Call* arr = nullptr;
  for (std::size_t i = begin; i < end && arr == nullptr; ++i) {
    const Call& c = calls_[i];
    // The two tests exclude each other, so a call at a stop belonging to both FROM and TO is never
    // both departure and arrival of one train.
    if (to_[p][static_cast<std::size_t>(c.stop)] != 0 && c.dropoff && dep != nullptr) arr = &c;
    else if (from_[p][static_cast<std::size_t>(c.stop)] != 0 && c.pickup) dep = &c;
  }
  if (arr == nullptr) {
    hindered(p, begin, end);
    return;
  }
  const int tripNo = calls_[begin].trip;
  pairTrips_[p].types.insert(routes_[trips_[tripNo].route].type);
  // A negative time means none is known. Either time of the call stands in for the other, and only
  // a call with neither leaves the trip out.
  const int leaves = dep->depart >= 0 ? dep->depart : dep->arrive;
  const int arrives = arr->arrive >= 0 ? arr->arrive : arr->depart;
  if (leaves < 0 || arrives < 0) {
    leftOut_.push_back({LeftOut::Why::noTime, trips_.index.key(tripNo), leaves < 0 ? dep->line : arr->line,
                        leaves < 0 ? places.first.name : places.second.name, 0, ""});
    return;
  }
  // Equal times are kept; only an arrival before the departure is refused.
  if (arrives < leaves) {
    leftOut_.push_back(
        {LeftOut::Why::earlier, trips_.index.key(tripNo), arr->line, places.second.name, dep->line, places.first.name});
    return;
  }
  // Counts the trip once, however many trains repeat makes of it.
  ++pairTrips_[p].served;
  const Trip& trip = trips_[tripNo];
  Train t;
  t.trip = tripNo;
  t.depart = leaves;
  t.arrive = arrives;
  t.fromSeq = dep->seq;
  t.toSeq = arr->seq;
  t.fromStop = dep->stop;
  t.toStop = arr->stop;
  // Trains share a few texts: each is made once.
  const std::string& goes = towards(stops_, trips_, callTexts_, trip, *dep);
  // Trains keep pointers to the texts. A std::map never moves its elements as it grows, so they
  // stay good while the map lives.
  auto first = firstTexts_.find(goes);
  if (first == firstTexts_.end()) first = firstTexts_.emplace(goes, firsttext(goes)).first;
  t.text1 = &first->second;
  // The key covers everything secondtext is given: the stop for its platform, the track and the
  // route.
  const std::tuple<int, int, int> by{dep->stop, dep->track, trip.route};
  auto second = secondTexts_.find(by);
  if (second == secondTexts_.end())
    second = secondTexts_.emplace(by, secondtext(stops_[dep->stop].platform, callTexts_.key(dep->track), routes_[trip.route])).first;
  t.text2 = &second->second;
  // Here the train is only a pattern; repeat adds the real ones and their share of chosenTrains_.
  if (trip.first >= 0) {
    repeat(p, places, t);
    return;
  }
  trains_[p].push_back(t);
  chosenTrains_[p] += onchosen(trip.service, t.depart / daySeconds);
}

// A train leaving n days into its service runs on a date if the service ran n days earlier: at
// 25:10 n is 1, so a chosen Wednesday asks about Tuesday. The result is 0, 1 or 2.
int Timetables::onchosen(int service, long n) const {
  const Service& s = services_[service];
  return (s.runs(weekday_ - static_cast<Day>(n)) ? 1 : 0) + (s.runs(weekend_ - static_cast<Day>(n)) ? 1 : 0);
}

bool Timetables::inweeks(int service, long n) const {
  const Service& s = services_[service];
  const Day weekdays = mondayof(weekday_), weekends = mondayof(weekend_);
  // Monday to Friday come from the weekday's week, Saturday and Sunday from the weekend day's,
  // since the two weeks may differ.
  for (int i = 0; i < 7; ++i)
    if (s.runs((i < 5 ? weekdays : weekends) + i - static_cast<Day>(n))) return true;
  return false;
}

// Reached when addtrains finds no arrival. TO is looked at before FROM is marked, so a call at a
// stop of both ends does not follow itself. TO then FROM counts as reversed, FROM without boarding
// then TO as noPickup, and a boarding followed by TO as noDropoff.
void Timetables::hindered(std::size_t p, std::size_t begin, std::size_t end) {
  bool atFrom = false, boards = false, inOrder = false, atTo = false, boardsBefore = false;
  for (std::size_t i = begin; i < end; ++i) {
    const Call& c = calls_[i];
    if (to_[p][static_cast<std::size_t>(c.stop)] != 0) {
      atTo = true;
      if (atFrom) inOrder = true;
      if (boards) boardsBefore = true;
    }
    if (from_[p][static_cast<std::size_t>(c.stop)] != 0) {
      atFrom = true;
      boards = boards || c.pickup;
    }
  }
  if (!atFrom || !atTo) return;
  PairTrips& t = pairTrips_[p];
  t.types.insert(routes_[trips_[calls_[begin].trip].route].type);
  if (!inOrder) ++t.reversed;
  else if (!boardsBefore) ++t.noPickup;
  else ++t.noDropoff;
}

// A trip of frequencies.txt: its train again at every headway, its times
// counted from its first call.
void Timetables::repeat(std::size_t p, const Pair& places, Train t) {
  const FirstCall& first = trips_.firsts[static_cast<std::size_t>(trips_[t.trip].first)];
  // A malformed time (-2) stops the import with an error; a missing one only leaves this trip out.
  const int base = parsetime(first.time);
  if (base == -2)
    throw FeedError("stop_times.txt", first.line, "departure_time", quoted(first.time) + " is not a time (H:MM:SS)");
  if (base < 0) {
    leftOut_.push_back({LeftOut::Why::noFirstTime, trips_.index.key(t.trip), first.line, "", 0, ""});
    return;
  }
  const int leaves = t.depart, arrives = t.arrive;
  const int service = trips_[t.trip].service;
  // No pair can need more trains than the menu's files hold.
  constexpr long most = long{menuRows} * trainsPerFile;
  for (const Frequency* f : byTrip_[static_cast<std::size_t>(t.trip)]) {
    // The k-th start leaves FROM at first + k * h; the starts are counted
    // by service day before any train is made.
    const long h = f->headway, starts = (long{f->end} - f->start + h - 1) / h;
    // With a first call at 5:00, FROM at 5:12 and a period from 6:00, the first train leaves FROM
    // at 6:12. The period's end is exclusive: 6:00 to 7:00 every 600 seconds gives six starts, the
    // last at 6:50.
    const long first = long{leaves} + f->start - base;
    // The number of the first start leaving FROM at or after the given time, capped at starts.
    // With first 100 and h 60, from(200) is 2, which leaves at 220.
    auto from = [&](long at) { return first >= at ? 0 : std::min(starts, (at - first + h - 1) / h); };
    // Starts leaving before the service day begins are dropped, which also keeps the divisions
    // into days below from rounding negative times towards zero.
    const long k0 = from(0);
    if (k0 >= starts) continue;
    const long n0 = (first + k0 * h) / daySeconds, n1 = (first + (starts - 1) * h) / daySeconds;
    long chosen = 0;
    for (long n = n0; n <= n1; ++n)
      chosen += onchosen(service, n) * (from((n + 1) * daySeconds) - std::max(k0, from(n * daySeconds)));
    // Checked before any train of this period is added, so a short headway cannot fill memory
    // first.
    if (chosenTrains_[p] + chosen > most)
      throw FeedError("frequencies.txt", f->line, "",
                      "the trip " + quotedid(trips_.index.key(t.trip)) + " makes " +
                          std::to_string(chosenTrains_[p] + chosen) + " trains from " + oneline(places.first.name) +
                          " to " + oneline(places.second.name) + " on " + dayname(weekday_) + " " + isodate(weekday_) +
                          " and " + dayname(weekend_) + " " + isodate(weekend_) + ", more than the " +
                          std::to_string(menuRows) + " files of " + std::to_string(trainsPerFile) +
                          " trains of a menu hold");
    chosenTrains_[p] += chosen;
    for (long n = n0; n <= n1; ++n) {
      // Days outside the chosen weeks are skipped.
      if (!inweeks(service, n)) continue;
      for (long k = std::max(k0, from(n * daySeconds)); k < from((n + 1) * daySeconds); ++k) {
        // All times shift alike, so the ride keeps its length: with the times above, arrival at
        // 5:40 and a ten-minute headway, k = 2 starts at 6:20, leaves FROM at 6:32 and arrives at
        // 7:00.
        t.depart = static_cast<int>(first + k * h);
        t.start = static_cast<int>(f->start + k * h);
        t.arrive = static_cast<int>(arrives + (t.depart - leaves));
        trains_[p].push_back(t);
      }
    }
  }
}


std::vector<Row> Timetables::rows(std::size_t pair, Day day, bool weekend) const {
  std::vector<Row> out;
  // Trains of one service ask about the same day: whether it runs then is
  // kept, for the day and the one before it (-1: not asked yet).
  std::vector<signed char> known(services_.size() * 2, -1);
  auto runs = [&](int service, int n) {
    if (n < 0 || n > 1) return services_[service].runs(day - n);
    signed char& k = known[static_cast<std::size_t>(service) * 2 + static_cast<std::size_t>(n)];
    if (k < 0) k = services_[service].runs(day - n) ? 1 : 0;
    return k != 0;
  };
  for (const Train& t : trains_[pair]) {
    // A departure at 25:10 has n = 1: it is listed at 1:10 if the service ran the day before. The
    // arrival loses the same whole days and may still pass 24:00.
    const int n = t.depart / daySeconds;
    if (!runs(trips_[t.trip].service, n)) continue;
    // The row points at the train in trains_, so it is good only while that list stays unchanged.
    out.push_back({weekend, t.depart - n * daySeconds, t.arrive - n * daySeconds, &t});
  }
  // Stable, so trains leaving at the same time keep their order in trains_.
  std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) { return a.depart < b.depart; });
  return out;
}

}  // namespace quaywise::gtfs
