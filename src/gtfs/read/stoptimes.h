// stop_times.txt: the calls of the trips at the chosen stops, read once for
// all pairs in a thread of its own while the other tables are read.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gtfs/read/csv.h"
#include "gtfs/read/pieces.h"
#include "gtfs/read/stops.h"
#include "gtfs/read/trips.h"

namespace quaywise::gtfs {

// A trip at a wanted stop, in seconds of its service day (-1 when blank).
struct Call {
  int trip;
  long seq;
  int stop;
  int depart;
  int arrive;
  bool pickup;
  bool dropoff;
  long line;
  int headsign;  // into the texts of the calls
  int track;
};

// stop_times.txt read once for all pairs: every call at the stops marked
// in wanted. Made, it splits the table's rows ahead, in pieces of about
// pieceBytes by that many worker threads, while the caller reads the
// other tables; calls() then takes them. The one way the table is read.
class StopTimesScan {
 public:
  StopTimesScan(std::unique_ptr<CsvReader> table, const Stops& stops, const std::vector<char>& wanted,
                std::size_t workers = 1, std::size_t pieceBytes = Split().pieceBytes);
  ~StopTimesScan();
  StopTimesScan(const StopTimesScan&) = delete;
  StopTimesScan& operator=(const StopTimesScan&) = delete;

  // The calls in the table's order, their headsigns and tracks added to
  // texts; once. Every row also tells its trip where it ends and, for
  // trips run by frequencies, where it begins; a trip with a call at a
  // wanted stop is kept in trips from then on.
  std::vector<Call> calls(Trips& trips, StringIndex& texts);

 private:
  struct Scan;
  std::unique_ptr<Scan> scan_;
};

}  // namespace quaywise::gtfs
