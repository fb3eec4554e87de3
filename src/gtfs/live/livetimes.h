// Live times on today's rows: a TripUpdates feed read for the trains of
// the rows given, then laid on them.
#pragma once

#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gtfs/live/tripupdates.h"
#include "gtfs/read/dates.h"
#include "gtfs/read/stops.h"
#include "gtfs/schedule/timetables.h"

namespace quaywise::gtfs {

// The clock of live times: nullptr but in tests, which fix the moment.
extern std::time_t (*liveclock)();
std::time_t livenow();
// The local date of a moment.
Day localday(std::time_t moment);

class LiveRows {
 public:
  // Rows of the calendar date today (its local date).
  LiveRows(const Timetables& t, const Stops& stops, Day today);
  ~LiveRows();
  LiveRows(const LiveRows&) = delete;
  LiveRows& operator=(const LiveRows&) = delete;

  // The rows of one file: those of the day type given are today's. They
  // must stay where they are until apply. Used once: add, read, apply.
  void add(std::vector<Row>& rows, bool weekend);
  // Reads the feed, for every row added; throws FeedError for bytes that
  // are not a FeedMessage, and the rows are as they were.
  LiveHeader read(std::string_view bytes);
  // Lays what was read on the rows, today's rows of each file then in
  // order of leaving; the rows that live times changed.
  std::size_t apply();

 private:
  struct Walk;
  struct Sink;
  struct Rows {
    std::vector<Row>* rows;
    bool weekend;
  };
  const Timetables& t_;
  const Stops& stops_;
  Day today_;
  std::vector<Rows> files_;
  std::vector<Walk> walks_;  // one for each of today's rows
  std::map<std::string_view, std::vector<std::size_t>> byTrip_;  // into walks_
};

// A live feed's bytes: at most liveFeedMost of them. Throws FeedError,
// naming the feed as shown.
std::string readlivefile(const std::string& path, const std::string& shown);

}  // namespace quaywise::gtfs
