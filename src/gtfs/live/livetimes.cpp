#include "gtfs/live/livetimes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "gtfs/read/error.h"

namespace quaywise::gtfs {

std::time_t (*liveclock)() = nullptr;

std::time_t livenow() { return liveclock != nullptr ? liveclock() : std::time(nullptr); }

Day localday(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  using namespace std::chrono;
  const year_month_day d{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                         day{static_cast<unsigned>(local.tm_mday)}};
  return static_cast<Day>(sys_days{d}.time_since_epoch().count());
}

namespace {

// A moment in seconds of the local calendar date today.
int secondsof(std::int64_t moment, Day today) {
  const auto t = static_cast<std::time_t>(moment);
  std::tm local{};
  localtime_r(&t, &local);
  const long s = (long{localday(t)} - today) * daySeconds + local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
  return static_cast<int>(std::clamp(s, -7L * daySeconds, 7L * daySeconds));
}

int minuteof(int seconds) { return seconds >= 0 ? seconds / 60 : -((59 - seconds) / 60); }

}  // namespace

// One of today's rows as the updates of its trip go by: the delay carried
// from stop to stop, and what they say at FROM, then at TO.
struct LiveRows::Walk {
  Row* row = nullptr;
  long seq[2] = {-1, -1};
  std::string_view stopId[2];
  int scheduled[2] = {0, 0};  // seconds of today
  Day today = 0;
  Day serviceDay = 0;
  int start = -1;  // the run's start, by frequencies; -1 for none

  // The outcome of the last pass.
  bool cancelled = false;
  bool skipped[2] = {false, false};
  std::optional<int> expected[2];

  // While a trip's updates go by.
  int end = 0;  // the end looked for: FROM, then TO; 2 when both are known
  std::optional<int> carry;  // the delay of the last stop before it

  void begin() {
    cancelled = skipped[0] = skipped[1] = false;
    expected[0].reset();
    expected[1].reset();
    end = 0;
    carry.reset();
  }
  // The end's time from the delay carried to it.
  void carried() {
    if (carry) expected[end] = scheduled[end] + *carry;
    ++end;
  }
  void step(const LiveStop& s) {
    while (end < 2) {
      const bool at = s.seq >= 0 ? s.seq == seq[end] : s.stopId == stopId[end];
      const bool after = s.seq >= 0 ? s.seq > seq[end] : end == 0 && s.stopId == stopId[1];
      if (at) {
        atend(s);
        return;
      }
      if (!after) break;
      carried();
    }
    if (end == 2) return;
    // A stop before the end: only one named by its sequence is known to be.
    if (s.seq < 0 || s.seq >= seq[end]) return;
    if (s.relation == LiveStop::Relation::noData) carry.reset();
    if (s.relation != LiveStop::Relation::scheduled) return;
    const LiveEvent& e = s.departure.hasDelay ? s.departure : s.arrival;
    if (e.hasDelay) carry = e.delay;
    else if (s.departure.known() || s.arrival.known()) carry.reset();
  }
  void atend(const LiveStop& s) {
    if (s.relation == LiveStop::Relation::skipped) {
      skipped[end] = true;
      ++end;
      return;
    }
    if (s.relation == LiveStop::Relation::noData) {
      carry.reset();
      ++end;
      return;
    }
    // At FROM its departure counts, at TO its arrival; else the other.
    const LiveEvent& first = end == 0 ? s.departure : s.arrival;
    const LiveEvent& e = first.known() ? first : end == 0 ? s.arrival : s.departure;
    if (e.hasTime) {
      expected[end] = secondsof(e.time, today);
      carry = *expected[end] - scheduled[end];
      ++end;
    } else if (e.hasDelay) {
      carry = e.delay;
      carried();
    } else {
      carried();
    }
  }
};

struct LiveRows::Sink : TripSink {
  LiveRows& r;
  std::vector<Walk*> walking;
  explicit Sink(LiveRows& rows) : r(rows) {}

  bool trip(const LiveTrip& trip) override {
    walking.clear();
    const auto found = r.byTrip_.find(trip.id);
    if (found == r.byTrip_.end() || !trip.scheduled) return false;
    Day date = 0;
    const bool dated = !trip.startDate.empty();
    if (dated && !feeddate(trip.startDate, date)) return false;
    const int start = trip.startTime.empty() ? -1 : parsetime(trip.startTime);
    for (const std::size_t k : found->second) {
      Walk& w = r.walks_[k];
      if (dated && w.serviceDay != date) continue;
      if (w.start >= 0 && w.start != start) continue;
      w.begin();
      w.cancelled = trip.cancelled;
      if (!trip.cancelled) walking.push_back(&w);
    }
    return !walking.empty();
  }
  void stop(const LiveStop& s) override {
    for (Walk* w : walking) w->step(s);
  }
  void end() override {
    for (Walk* w : walking)
      while (w->end < 2) w->carried();
    walking.clear();
  }
};

LiveRows::LiveRows(const Timetables& t, const Stops& stops, Day today) : t_(t), stops_(stops), today_(today) {}

LiveRows::~LiveRows() = default;

void LiveRows::add(std::vector<Row>& rows, bool weekend) {
  files_.push_back({&rows, weekend});
  for (Row& r : rows) {
    if (r.weekend != weekend) continue;
    const Train& train = *r.train;
    // A row of today leaves on the service day n days before it.
    const int n = (train.depart - r.depart) / daySeconds;
    Walk w;
    w.row = &r;
    w.seq[0] = train.fromSeq;
    w.seq[1] = train.toSeq;
    w.stopId[0] = stops_[train.fromStop].id;
    w.stopId[1] = stops_[train.toStop].id;
    w.scheduled[0] = r.depart;
    w.scheduled[1] = r.arrive;
    w.today = today_;
    w.serviceDay = today_ - n;
    w.start = train.start;
    byTrip_[t_.tripid(train)].push_back(walks_.size());
    walks_.push_back(w);
  }
}

LiveHeader LiveRows::read(std::string_view bytes) {
  for (Walk& w : walks_) w.begin();
  Sink sink(*this);
  try {
    return readtripupdates(bytes, sink);
  } catch (...) {
    for (Walk& w : walks_) w.begin();
    throw;
  }
}

std::size_t LiveRows::apply() {
  std::size_t changed = 0;
  for (Walk& w : walks_) {
    Row& r = *w.row;
    if (w.cancelled) r.live = Live::cancelled;
    else if (w.skipped[0]) r.live = Live::skipsFrom;
    else if (w.skipped[1]) r.live = Live::skipsTo;
    else if (w.expected[0] || w.expected[1]) {
      r.live = Live::running;
      // A time of today, shown on the clock of 24 hours.
      const int dep = std::clamp(w.expected[0].value_or(w.scheduled[0]), 0, daySeconds - 1);
      const int arr = std::max(dep, w.expected[1].value_or(w.scheduled[1] + (dep - w.scheduled[0])));
      const int late = w.expected[0] ? minuteof(dep) - minuteof(w.scheduled[0])
                                     : minuteof(arr) - minuteof(w.scheduled[1]);
      r.depart = dep;
      r.arrive = arr;
      r.late = static_cast<short>(std::clamp(late, -99, 999));
    }
    if (r.live != Live::none) ++changed;
  }
  // Today's rows stand together (weekdays come first).
  for (const Rows& f : files_) {
    const auto begin = std::find_if(f.rows->begin(), f.rows->end(), [&](const Row& r) { return r.weekend == f.weekend; });
    const auto end = std::find_if(begin, f.rows->end(), [&](const Row& r) { return r.weekend != f.weekend; });
    std::stable_sort(begin, end, [](const Row& a, const Row& b) { return a.depart < b.depart; });
  }
  walks_.clear();
  byTrip_.clear();
  return changed;
}

std::string readlivefile(const std::string& path, const std::string& shown) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FeedError(shown + ": cannot be read (" + std::strerror(errno) + ")");
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw FeedError(shown + ": not a regular file");
  }
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      throw FeedError(shown + ": cannot be read (" + std::strerror(e) + ")");
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > liveFeedMost) {
      ::close(fd);
      throw FeedError(shown + ": more than " + std::to_string(liveFeedMost >> 20) + " MiB, more than a live feed may be");
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace quaywise::gtfs
