// A GTFS-Realtime TripUpdates feed read as it streams by: its header, each
// trip update's trip, and the stop time updates of the trips asked for.
// Only the pieces a trip asked for are parsed, one at a time, so memory
// does not grow with the feed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quaywise::gtfs {

// The most bytes of a live feed that are read.
constexpr std::size_t liveFeedMost = std::size_t{64} << 20;

struct LiveHeader {
  bool stamped = false;  // the header gives a time stamp
  std::uint64_t timestamp = 0;  // POSIX time its content was made
  bool differential = false;
};

struct LiveTrip {
  std::string id, startDate, startTime;
  bool cancelled = false;  // CANCELED or DELETED
  bool scheduled = true;  // SCHEDULED (or cancelled): a trip of the timetable
};

// An arrival or departure: a moment, or a delay on the timetable's time.
struct LiveEvent {
  bool hasTime = false, hasDelay = false;
  std::int64_t time = 0;  // POSIX time
  int delay = 0;          // seconds
  bool known() const { return hasTime || hasDelay; }
};

struct LiveStop {
  long seq = -1;  // -1: named by its stop_id alone
  std::string stopId;
  enum class Relation { scheduled, skipped, noData } relation = Relation::scheduled;
  LiveEvent arrival, departure;
};

// Told of each trip update in the feed's order.
class TripSink {
 public:
  virtual ~TripSink() = default;
  // Whether the trip's stop time updates are wanted.
  virtual bool trip(const LiveTrip& trip) = 0;
  // Each of them in the feed's order (the trip's), then the end.
  virtual void stop(const LiveStop& stop) = 0;
  virtual void end() = 0;
};

// Reads a FeedMessage; throws FeedError saying why the bytes are not one.
LiveHeader readtripupdates(std::string_view bytes, TripSink& sink);

}  // namespace quaywise::gtfs
