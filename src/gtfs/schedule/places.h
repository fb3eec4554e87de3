// FROM and TO as the command line names them, matched to stops: by stop_id,
// else by name (any case), a station standing for its platforms.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gtfs/read/stops.h"
#include "gtfs/read/tables.h"

namespace quaywise::gtfs {

// FROM or TO as chosen: a station with its platforms, or one stop.
struct Place {
  std::string name;  // UTF-8
  std::vector<int> stops;
};


class PlaceFinder {
 public:
  // transfers reads the stops tied by transfers.txt, when first needed.
  PlaceFinder(const Stops& stops, std::function<Transfers()> transfers)
      : stops_(stops), readTransfers_(std::move(transfers)) {}
  // The stops whose names hold every word, any case.
  std::vector<int> search(const std::vector<std::string>& words) const;
  // Matches FROM or TO; throws UsageError listing candidates of an unknown
  // name. Stops of one name stand together when they lie within 1 km of each
  // other, or, without coordinates, are tied by transfers; when they do not,
  // the place has no stops and apart holds each station of the name (or the
  // stops of the name in a station of another).
  Place place(const std::string& what, std::vector<int>& apart) const;

 private:
  // The stops' names as foldname gives them, made once.
  void foldnames() const;
  std::vector<int> byname(const std::string& folded) const;
  Place station(int stop) const;
  // The place of the matches under one station (or one stop).
  Place under(int station, const std::vector<int>& matches) const;
  // The matches' stations in groups that stand together.
  std::vector<std::vector<int>> together(const std::vector<int>& stations) const;
  // The station a stop belongs to, or the stop itself.
  int stationof(int stop) const;
  [[noreturn]] void unknown(std::string_view what) const;

  const Stops& stops_;
  std::function<Transfers()> readTransfers_;
  mutable std::vector<std::string> folded_;
  mutable bool haveTransfers_ = false;
  mutable Transfers transfers_;
};

}  // namespace quaywise::gtfs
