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

// The calls at the stops marked in wanted, in the table's order, their
// headsigns and tracks added to texts. Every row
// also tells its trip where it ends and, for trips run by frequencies,
// where it begins. tables() reads the other tables (trips among them) while
// the rows are split ahead; it runs before any row is looked at. The rows
// are split in pieces of about pieceBytes by that many worker threads.
std::vector<Call> readstoptimes(std::unique_ptr<CsvReader> table, const Stops& stops, const std::vector<char>& wanted,
                                Trips& trips, StringIndex& texts, const std::function<void()>& tables,
                                std::size_t workers = 1, std::size_t pieceBytes = Split().pieceBytes);

}  // namespace quaywise::gtfs
