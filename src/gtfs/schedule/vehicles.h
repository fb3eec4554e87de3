// What the routes of a pair run, as messages call them.
#pragma once

#include <cstddef>
#include <string>

#include "gtfs/schedule/timetables.h"

namespace quaywise::gtfs {

// One word by route_type: "train" when they differ or the type is none of
// these.
struct Vehicle {
  const char* one;
  const char* many;
};

Vehicle vehicleof(long type);
Vehicle vehicleof(const PairTrips& t);
// Those of a pair's trips; a pair that no trip serves, what the feed's
// routes run.
Vehicle vehicleof(const Timetables& t, std::size_t pair);

// "1 train", "3 buses".
std::string count(std::size_t n, const Vehicle& v);

}  // namespace quaywise::gtfs
