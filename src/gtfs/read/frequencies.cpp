#include "gtfs/read/frequencies.h"

#include "gtfs/read/dates.h"
#include "gtfs/read/fields.h"

namespace quaywise::gtfs {

namespace {

int timefield(const CsvReader& r, int column) {
  const int t = parsetime(r.field(column));
  if (t < 0) r.fail(column, quoted(r.field(column)) + " is not a time (H:MM:SS)");
  return t;
}

}  // namespace

std::vector<Frequency> readfrequencies(const Feed& feed, Trips& trips) {
  std::vector<Frequency> frequencies;
  auto r = feed.table("frequencies.txt", false);
  if (!r) return frequencies;
  const int cTrip = r->required("trip_id"), cStart = r->required("start_time"), cEnd = r->required("end_time"),
            cHeadway = r->required("headway_secs");
  while (r->next()) {
    Frequency f{};
    f.trip = trips.keep(r->field(cTrip), "frequencies.txt", r->line());
    if (f.trip < 0) r->fail(cTrip, "the trip " + quotedid(r->text(cTrip)) + " is not in trips.txt");
    f.start = timefield(*r, cStart);
    f.end = timefield(*r, cEnd);
    if (f.end <= f.start)
      r->fail(cEnd, quoted(r->field(cEnd)) + " is not after the start_time " + quoted(r->field(cStart)));
    const long h = parsenumber(r->field(cHeadway));
    if (h <= 0) r->fail(cHeadway, quoted(r->field(cHeadway)) + " is not a number of seconds above 0");
    f.headway = static_cast<int>(h);
    f.line = r->line();
    Trip& t = trips[f.trip];
    if (t.first < 0) {
      t.ends = true;
      t.first = static_cast<int>(trips.firsts.size());
      trips.firsts.emplace_back();
    }
    frequencies.push_back(f);
  }
  return frequencies;
}

}  // namespace quaywise::gtfs
