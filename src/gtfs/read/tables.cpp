#include "gtfs/read/tables.h"

#include <algorithm>
#include <cstdint>

#include "gtfs/read/fields.h"

namespace quaywise::gtfs {

namespace {

// A trips.txt below this size has all its trips kept.
constexpr std::uint64_t smallTrips = 1u << 20;

// By trip (in the order of trips.txt) and stop sequence; a sequence twice
// in one trip is a broken feed.
void sortcalls(std::vector<Call>& calls_, const Trips& trips_) {
  // The trips' places in trips.txt, looked up in a small table; calls come
  // in the table's order, so their lines break ties as a stable sort would.
  std::vector<int> order(trips_.size());
  for (std::size_t t = 0; t < order.size(); ++t) order[t] = static_cast<int>(t);
  const auto byLine = [&trips_](int a, int b) { return trips_[a].line < trips_[b].line; };
  // Trips kept as trips.txt is read are in order already.
  if (!std::is_sorted(order.begin(), order.end(), byLine)) std::sort(order.begin(), order.end(), byLine);
  std::vector<std::uint32_t> rank(trips_.size());
  for (std::size_t r = 0; r < order.size(); ++r) rank[static_cast<std::size_t>(order[r])] = static_cast<std::uint32_t>(r);
  // Each call's place among the trips' calls, counted out by rank; then
  // moved there in place, cycle by cycle.
  std::vector<std::uint32_t> start(trips_.size() + 1, 0);
  for (const Call& c : calls_) ++start[rank[static_cast<std::size_t>(c.trip)] + 1];
  for (std::size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
  std::vector<std::uint32_t> to(calls_.size());
  for (std::size_t i = 0; i < calls_.size(); ++i) to[i] = start[rank[static_cast<std::size_t>(calls_[i].trip)]]++;
  for (std::size_t i = 0; i < calls_.size(); ++i)
    while (to[i] != i) {
      const std::size_t j = to[i];
      std::swap(calls_[i], calls_[j]);
      std::swap(to[i], to[j]);
    }
  // A trip's calls by sequence; those of one sequence stay in line order.
  // Trips have few calls at the chosen stops: sorted by insertion, which
  // asks for no memory.
  const auto bySeq = [](const Call& a, const Call& b) { return a.seq < b.seq; };
  for (std::size_t b = 0, e = 0; b < calls_.size(); b = e) {
    for (e = b + 1; e < calls_.size() && calls_[e].trip == calls_[b].trip;) ++e;
    const auto first = calls_.begin() + static_cast<std::ptrdiff_t>(b), last = calls_.begin() + static_cast<std::ptrdiff_t>(e);
    if (std::is_sorted(first, last, bySeq)) continue;
    if (e - b > 16) {
      std::stable_sort(first, last, bySeq);
      continue;
    }
    for (auto i = first + 1; i != last; ++i)
      for (auto j = i; j != first && bySeq(*j, *(j - 1)); --j) std::iter_swap(j, j - 1);
  }
  for (std::size_t i = 1; i < calls_.size(); ++i)
    if (calls_[i].trip == calls_[i - 1].trip && calls_[i].seq == calls_[i - 1].seq) {
      const Call& a = calls_[i - 1].line < calls_[i].line ? calls_[i - 1] : calls_[i];
      const Call& b = calls_[i - 1].line < calls_[i].line ? calls_[i] : calls_[i - 1];
      throw FeedError("stop_times.txt", b.line, "stop_sequence",
                      std::to_string(b.seq) + " is used twice in the trip " + quotedid(trips_.index.key(b.trip)) +
                      " (also on line " + std::to_string(a.line) + ")");
    }
}

}  // namespace

Transfers readtransfers(const Feed& feed, const Stops& stops) {
  Transfers out;
  auto r = feed.table("transfers.txt", false);
  if (!r) return out;
  const int cFrom = r->column("from_stop_id"), cTo = r->column("to_stop_id");
  while (r->next()) {
    const int a = stops.index.find(trim(r->field(cFrom))), b = stops.index.find(trim(r->field(cTo)));
    if (a >= 0 && b >= 0) out.emplace_back(a, b);
  }
  return out;
}

FeedTables readtables(const Feed& feed, const Stops& stops, const std::vector<char>& wanted, bool allTrips) {
  FeedTables t;
  // Inflating stop_times.txt, and splitting its rows, starts while the
  // smaller tables are read. Threads split the rows of stop_times.txt and
  // trips.txt of 1 MiB and more, one those of a smaller one.
  const Split split{1u << 20};
  const std::size_t workers = split.pieces(feed.size("stop_times.txt")) ? split.workers : 1;
  StopTimesScan stopTimes(feed.table("stop_times.txt", true, true), stops, wanted, workers);
  t.routes = readroutes(feed);
  t.services = readservices(feed);
  t.coverage = readcoverage(feed, t.services);
  // A small trips.txt is kept whole: reading it again for the trips found
  // in stop_times.txt would cost more.
  const KeptTrips kept = allTrips                               ? KeptTrips::all
                         : feed.size("trips.txt") < smallTrips ? KeptTrips::every
                                                               : KeptTrips::needed;
  t.trips = readtrips(feed, t.routes, t.services, kept, split);
  t.frequencies = readfrequencies(feed, t.trips);
  t.calls = stopTimes.calls(t.trips, t.callTexts);
  readkepttrips(feed, t.routes, t.services, t.trips, split);
  sortcalls(t.calls, t.trips);
  return t;
}

}  // namespace quaywise::gtfs
