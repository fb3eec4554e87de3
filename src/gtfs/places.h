// FROM and TO as the command line names them, matched to stops: by stop_id,
// else by name (any case), a station standing for its platforms.
#pragma once

#include <string>
#include <vector>

#include "gtfs/stops.h"

namespace quaywise::gtfs {

// FROM or TO as chosen: a station with its platforms, or one stop.
struct Place {
  std::string name;  // UTF-8
  std::vector<int> stops;
};

class PlaceFinder {
 public:
  explicit PlaceFinder(const Stops& stops) : stops_(stops) {}
  // The stops whose names hold every word, any case.
  std::vector<int> search(const std::vector<std::string>& words) const;
  // Matches FROM or TO; throws UsageError listing candidates.
  Place place(const std::string& what) const;

 private:
  // The stops' names as foldname gives them, made once.
  void foldnames() const;
  std::vector<int> byname(const std::string& folded) const;
  Place station(int stop) const;
  // The station a stop belongs to, or the stop itself.
  int stationof(int stop) const;
  [[noreturn]] void unknown(std::string_view what) const;

  const Stops& stops_;
  mutable std::vector<std::string> folded_;
};

}  // namespace quaywise::gtfs
