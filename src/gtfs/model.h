// What the import takes from a feed: stops, the chosen places, and the
// trains between them on given dates.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gtfs/csv.h"
#include "gtfs/feed.h"

namespace quaywise::gtfs {

// A wrong command line (an unknown stop, a bad date): exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Days since 1970-01-01.
using Day = int;
// "2026-12-23"; throws UsageError naming the option.
Day parsedate(std::string_view text, const std::string& option);
std::string datetext(Day day);
// 0 Monday to 6 Sunday.
int weekday(Day day);
const char* dayname(Day day);
Day today();

// Seconds since the start of the service day, -1 for a blank field, -2 for
// a malformed one. One-digit hours and hours past 24 are allowed.
int parsetime(std::string_view text);

struct Stop {
  std::string id;
  std::string name;
  int type = 0;  // location_type
  std::string parent;
  std::string platform;
};

// FROM or TO as chosen: a station with its platforms, or one stop.
struct Place {
  std::string name;  // UTF-8
  std::vector<int> stops;
};

class StringIndex {
 public:
  // The index of the key, -1 when absent.
  int find(std::string_view key) const;
  // Adds a key with the next index; an existing key keeps its index.
  int add(std::string_view key);
  std::size_t size() const { return keys_.size(); }
  const std::string& key(int i) const { return keys_[static_cast<std::size_t>(i)]; }
  // Room for n keys without growing.
  void reserve(std::size_t n);

 private:
  int find(std::string_view key, std::size_t hash) const;
  struct Slot {
    int index = -1;
    std::uint32_t tag = 0;  // the hash's high bits: most misses never read a key
  };
  static void place(std::vector<Slot>& slots, std::size_t hash, int index);
  void rehash(std::size_t size);
  std::vector<std::string> keys_;
  std::vector<std::size_t> hashes_;
  std::vector<Slot> slots_;
};

// A run of one trip from FROM to TO, in seconds of its service day.
struct Train {
  int trip = 0;
  int depart = 0;
  int arrive = 0;
  std::string text1;  // code page 437, with its leading blank
  std::string text2;
};

// A train as a row of one calendar date.
struct Row {
  bool weekend = false;
  int depart = 0;  // seconds of the calendar date, under 24 hours
  int arrive = 0;  // may be 24 hours or more
  const Train* train = nullptr;
};

class Timetables {
 public:
  explicit Timetables(const Feed& feed);

  const std::vector<Stop>& stops() const { return stops_; }
  // The stops whose names hold every word, any case.
  std::vector<int> search(const std::vector<std::string>& words) const;
  // Matches FROM or TO; throws UsageError listing candidates.
  Place place(const std::string& what) const;

  // Reads the rest of the feed and the trains of every pair, stop_times.txt
  // once for all of them. Messages go to the notes.
  void load(const std::vector<std::pair<Place, Place>>& pairs);
  const std::vector<Train>& trains(std::size_t pair) const { return trains_[pair]; }

  // The rows of a pair on a calendar date, in order of leaving.
  std::vector<Row> rows(std::size_t pair, Day day, bool weekend) const;
  std::vector<std::string>& notes() { return notes_; }

 private:
  struct Service {
    struct Week {
      int days = 0;  // bit 0 Monday
      Day start = 0;
      Day end = 0;
    };
    std::vector<Week> weeks;
    std::vector<Day> added;
    std::vector<Day> removed;
    bool runs(Day d) const;
  };
  struct Route {
    std::string shortName, longName;
  };
  // Kept for every trip of the feed, so kept small: the headsign is an
  // index into headsigns_, the first call only for frequencies' trips.
  struct Trip {
    int route = -1;
    int service = -1;
    int headsign = -1;
    int first = -1;  // into firsts_
    long lastSeq = -1;
    std::string lastStop;
  };
  struct FirstCall {
    long seq = -1;
    std::string time;
    long line = 0;
  };
  struct Call {
    int trip;
    long seq;
    int stop;
    int depart;
    int arrive;
    bool pickup;
    bool dropoff;
    long line;
    std::string headsign;
    std::string track;
  };
  struct Frequency {
    int trip;
    int start, end, headway;
  };

  void readstops();
  void readroutes();
  void readservices();
  void readtrips();
  void readfrequencies();
  // The other tables are read by tables(), while the rows are split ahead.
  void readstoptimes(std::unique_ptr<CsvReader> r, const std::vector<char>& wanted,
                     const std::function<void()>& tables);
  std::string lastname(const Trip& trip) const;
  // The stops' names as foldname gives them, made once.
  void foldnames() const;
  mutable std::vector<std::string> folded_;

  const Feed& feed_;
  std::vector<Stop> stops_;
  StringIndex stopIndex_;
  StringIndex routeIndex_;
  std::vector<Route> routes_;
  StringIndex serviceIndex_;
  std::vector<Service> services_;
  StringIndex headsigns_;
  std::vector<FirstCall> firsts_;
  StringIndex tripIndex_;
  std::vector<Trip> trips_;
  std::vector<Frequency> frequencies_;
  std::vector<Call> calls_;
  bool hasTrack_ = false;
  std::vector<std::vector<Train>> trains_;
  std::vector<std::string> notes_;
};

}  // namespace quaywise::gtfs
