/*
 * Turns a feed's tables into the trains between pairs of places and lists those that leave on a
 * given day. The constructor reads the stops, place() turns a user's text into stop positions,
 * load() takes pairs of such places and builds the trains, and rows() then picks one pair's trains
 * for a date. Tables refer to one another by position: a StringIndex gives each id a number that
 * is also its place in the matching vector, so the two must grow in step. stop_times.txt is split
 * on a second thread while load() reads the tables its rows refer to. load() fits one run per
 * object, as its tables are appended to what is already held.
 */
#include "gtfs/model.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "gtfs/text.h"

namespace quaywise::gtfs {

namespace {

constexpr int daySeconds = 24 * 3600;

// Blank text counts as no digits, so text that passes is never empty when it goes on to std::stoi.
// Only ASCII digits pass: a sign or a decimal point makes it false.
bool digits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A non-negative number of at most 9 digits, -1 when blank, -2 when not one.
long number(std::string_view s) {
  s = trim(s);
  if (s.empty()) return -1;
  // Nine digits stay below 1,000,000,000, so the result also fits a 32-bit int and callers may
  // narrow it. A sign fails digits(), so no value read from text can be mistaken for the two
  // negative codes.
  if (!digits(s) || s.size() > 9) return -2;
  long v = 0;
  for (const char c : s) v = v * 10 + (c - '0');
  return v;
}

// Counts days from 1970-01-01. An impossible date such as 30 February sets ok to false and gives
// 0, which is also the number of a real day, so ok is what tells the two apart.
Day fromcivil(int y, unsigned m, unsigned d, bool& ok) {
  const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
  ok = ymd.ok();
  return ok ? static_cast<Day>(std::chrono::sys_days{ymd}.time_since_epoch().count()) : 0;
}

// YYYYMMDD as the feed writes dates; false when it is not one.
bool feeddate(std::string_view s, Day& day) {
  s = trim(s);
  // With exactly eight digits the three pieces below have fixed places and std::stoi cannot throw.
  // Whether the month and day exist is left to fromcivil().
  if (s.size() != 8 || !digits(s)) return false;
  const int y = std::stoi(std::string(s.substr(0, 4)));
  const auto m = static_cast<unsigned>(std::stoi(std::string(s.substr(4, 2))));
  const auto d = static_cast<unsigned>(std::stoi(std::string(s.substr(6, 2))));
  bool ok = false;
  day = fromcivil(y, m, d, ok);
  return ok;
}

std::string quotedid(std::string_view id) { return "'" + std::string(id) + "'"; }

}  // namespace

Day parsedate(std::string_view text, const std::string& option) {
  // The length is tested first, since the && chain indexes characters 4 and 7 right after it.
  const std::string t(text);
  bool ok = t.size() == 10 && t[4] == '-' && t[7] == '-' && digits(text.substr(0, 4)) && digits(text.substr(5, 2)) &&
            digits(text.substr(8, 2));
  Day day = 0;
  // fromcivil() writes its verdict into the same ok, so a well-formed but impossible date such as
  // 2024-02-30 ends in the same UsageError as text of the wrong shape.
  if (ok) day = fromcivil(std::stoi(t.substr(0, 4)), static_cast<unsigned>(std::stoi(t.substr(5, 2))),
                          static_cast<unsigned>(std::stoi(t.substr(8, 2))), ok);
  if (!ok) throw UsageError(option + ": '" + t + "' is not a date (YYYY-MM-DD)");
  return day;
}

std::string datetext(Day day) {
  const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{day}}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

// Gives 0 for Monday to 6 for Sunday, the bit order of Service::Week::days. Adding 7 before the
// last remainder covers days before 1970, where % gives a negative result: day 0 gives 10 % 7 = 3,
// Thursday, and day -1 gives 9 % 7 = 2, Wednesday.
int weekday(Day day) {
  // 1970-01-01 was a Thursday.
  return ((day % 7) + 7 + 3) % 7;
}

const char* dayname(Day day) {
  static const char* const names[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  return names[weekday(day)];
}

// The date is that of the machine's local time zone, not UTC, so around midnight it follows the
// local clock.
Day today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  bool ok = false;
  return fromcivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday), ok);
}

// Seconds from the start of the service day, -1 when blank and -2 when malformed. Hours are not
// held below 24, because a trip may run past midnight: 25:10:00 gives 90600.
int parsetime(std::string_view s) {
  s = trim(s);
  if (s.empty()) return -1;
  const std::size_t c1 = s.find(':');
  // c1 is the number of hour digits, 1 to 3, and the rest must be exactly ":MM:SS". For 9:05:00,
  // c1 is 1, the length is 7 and the second colon stands at 4. Checking the length before s[c1 +
  // 3] keeps that index within the text.
  if (c1 == std::string_view::npos || c1 == 0 || c1 > 3 || s.size() != c1 + 6 || s[c1 + 3] != ':') return -2;
  const std::string_view h = s.substr(0, c1), m = s.substr(c1 + 1, 2), sec = s.substr(c1 + 4, 2);
  if (!digits(h) || !digits(m) || !digits(sec)) return -2;
  const int hh = std::stoi(std::string(h)), mm = std::stoi(std::string(m)), ss = std::stoi(std::string(sec));
  if (mm > 59 || ss > 59) return -2;
  return hh * 3600 + mm * 60 + ss;
}

namespace {

// Ids are short: eight bytes at a time, mixed by multiplication.
std::size_t hashof(std::string_view s) {
  // The length is part of the seed because the tail below is packed without it: a leading zero
  // byte there would otherwise leave the hash unchanged.
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    // memcpy reads the eight bytes at any alignment. The value depends on the machine's byte
    // order, so a hash has meaning only inside the running process.
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    // Folds the high bits down, because a slot is picked by the low bits while the multiplication
    // mixes mostly upwards.
    h ^= h >> 32;
  }
  std::uint64_t w = 0;
  for (std::size_t k = i; k < s.size(); ++k) w = w << 8 | static_cast<unsigned char>(s[k]);
  h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 29;
  return static_cast<std::size_t>(h);
}

}  // namespace

int StringIndex::find(std::string_view key) const { return find(key, hashof(key)); }

// Probes one slot after another from the hash's own. The mask needs a power of two as table size,
// and the loop ends because add() keeps at least half of the slots empty. The tag, the hash's
// upper half, spares most string comparisons, but the key itself decides.
int StringIndex::find(std::string_view key, std::size_t h) const {
  if (slots_.empty()) return -1;
  const auto tag = static_cast<std::uint32_t>(h >> 32);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.index < 0) return -1;
    if (slot.tag == tag && keys_[static_cast<std::size_t>(slot.index)] == key) return slot.index;
  }
}

// Does not look for an equal key: the caller has made sure that it is new and that a slot is free,
// otherwise the key would be stored twice or the loop would not end.
void StringIndex::place(std::vector<Slot>& slots, std::size_t h, int index) {
  const std::size_t mask = slots.size() - 1;
  std::size_t i = h & mask;
  while (slots[i].index >= 0) i = (i + 1) & mask;
  slots[i] = {index, static_cast<std::uint32_t>(h >> 32)};
}

// Uses the stored hashes, so no key is hashed again, and every key keeps its index. The size must
// be a power of two above the number of keys.
void StringIndex::rehash(std::size_t size) {
  std::vector<Slot> slots(size);
  for (std::size_t k = 0; k < keys_.size(); ++k) place(slots, hashes_[k], static_cast<int>(k));
  slots_.swap(slots);
}

void StringIndex::reserve(std::size_t n) {
  keys_.reserve(n);
  hashes_.reserve(n);
  // The smallest power of two, from 64 up, with two slots for each expected key: 100 keys give
  // 256. A table that is already larger stays as it is.
  std::size_t size = 64;
  while (size < 2 * n) size *= 2;
  if (size > slots_.size()) rehash(size);
}

// Adding a known key changes nothing and returns its old index. A new key gets the next number, so
// callers can spot a duplicate by comparing the result with the size before the call.
int StringIndex::add(std::string_view key) {
  const std::size_t h = hashof(key);
  const int found = find(key, h);
  if (found >= 0) return found;
  // Grows before the table would be more than half full: the 33rd key needs 66 of 64 slots, so the
  // table doubles to 128. This must come before the key is appended, as rehash() places every key
  // in keys_ and the new one would be placed twice.
  if ((keys_.size() + 1) * 2 > slots_.size()) rehash(slots_.empty() ? 64 : slots_.size() * 2);
  keys_.emplace_back(key);
  hashes_.push_back(h);
  const int index = static_cast<int>(keys_.size() - 1);
  place(slots_, h, index);
  return index;
}

// Single dates outrank the weekly pattern, and an added date outranks a removed one. Both lists
// must be sorted, which readservices() does last. A week's start and end dates both belong to it.
bool Timetables::Service::runs(Day d) const {
  if (std::binary_search(added.begin(), added.end(), d)) return true;
  if (std::binary_search(removed.begin(), removed.end(), d)) return false;
  for (const Week& w : weeks)
    if (d >= w.start && d <= w.end && (w.days >> weekday(d) & 1) != 0) return true;
  return false;
}

Timetables::Timetables(const Feed& feed) : feed_(feed) { readstops(); }

void Timetables::readstops() {
  auto r = feed_.table("stops.txt", true);
  const int cId = r->required("stop_id"), cName = r->required("stop_name");
  const int cType = r->column("location_type"), cParent = r->column("parent_station"),
            cCode = r->column("platform_code");
  while (r->next()) {
    Stop s;
    s.id = r->text(cId);
    s.name = trim(r->text(cName));
    const long type = number(r->field(cType));
    if (type == -2 || type > 4) r->fail(cType, "'" + std::string(r->field(cType)) + "' is not a location type (0 to 4)");
    // A blank type counts as 0, a plain stop or platform.
    s.type = type < 0 ? 0 : static_cast<int>(type);
    s.parent = r->text(cParent);
    s.platform = trim(r->text(cCode));
    if (s.id.empty()) r->fail(cId, "the stop has no stop_id");
    // Refusing a repeated id keeps stopIndex_ and stops_ in step; if one were let through, each
    // later stop would be found at the wrong position.
    if (stopIndex_.find(s.id) >= 0) r->fail(cId, "the stop_id " + quotedid(s.id) + " is used twice");
    stopIndex_.add(s.id);
    stops_.push_back(std::move(s));
  }
}

void Timetables::foldnames() const {
  // The names are folded once, at first use. Comparing sizes is enough, as stops_ no longer
  // changes after the constructor.
  if (folded_.size() == stops_.size()) return;
  folded_.clear();
  for (const Stop& s : stops_) folded_.push_back(foldname(s.name));
}

// A stop is found when its folded name holds each word somewhere, in any order and even inside a
// longer word. With no words every stop is found, which is why place() does not call it then.
std::vector<int> Timetables::search(const std::vector<std::string>& words) const {
  foldnames();
  std::vector<std::string> folded;
  for (const std::string& w : words) folded.push_back(foldname(w));
  std::vector<int> found;
  for (std::size_t i = 0; i < stops_.size(); ++i) {
    const std::string& name = folded_[i];
    bool all = true;
    for (const std::string& w : folded) all = all && name.find(w) != std::string::npos;
    if (all) found.push_back(static_cast<int>(i));
  }
  return found;
}

namespace {

std::string describe(const std::vector<Stop>& stops, const std::vector<int>& which) {
  std::string out;
  std::size_t shown = 0;
  for (const int i : which) {
    // Names at most 20 stops: of 25, the first 20 are listed and the last line says "and 5 more".
    if (++shown > 20) {
      out += "\n  and " + std::to_string(which.size() - 20) + " more";
      break;
    }
    const Stop& s = stops[static_cast<std::size_t>(i)];
    out += "\n  " + s.id + "  " + s.name + " (" + (s.type == 1 ? "station" : "platform");
    if (!s.parent.empty()) out += ", in station " + s.parent;
    if (!s.platform.empty()) out += ", platform " + s.platform;
    out += ")";
  }
  return out;
}

}  // namespace

// Tries the text as a stop_id first, then as a whole name compared in folded form. A name that
// fits several stops is accepted only if they all lead to one station; otherwise the error lists
// them, since guessing could mix trains of unrelated stops.
Place Timetables::place(const std::string& what) const {
  const std::string_view wanted = trim(what);
  // A station stands for itself and each stop that names it as parent, while any other stop stands
  // for itself alone. The test against s keeps a station that names itself as parent from being
  // listed twice.
  auto station = [&](int s) {
    Place p;
    p.name = stops_[static_cast<std::size_t>(s)].name;
    p.stops.push_back(s);
    if (stops_[static_cast<std::size_t>(s)].type == 1)
      for (std::size_t i = 0; i < stops_.size(); ++i)
        if (stops_[i].parent == stops_[static_cast<std::size_t>(s)].id && static_cast<int>(i) != s)
          p.stops.push_back(static_cast<int>(i));
    return p;
  };
  const int byId = stopIndex_.find(wanted);
  if (byId >= 0) return station(byId);

  foldnames();
  const std::string folded = foldname(wanted);
  std::vector<int> matches;
  // By name only location types 0 and 1 are considered, so an entrance with its station's name
  // does not make the name ambiguous. The lookup by id above takes any type.
  for (std::size_t i = 0; i < stops_.size(); ++i)
    if (stops_[i].type <= 1 && folded_[i] == folded) matches.push_back(static_cast<int>(i));
  if (matches.empty()) {
    std::vector<std::string> words;
    std::string w;
    for (const char c : wanted) {
      if (c == ' ') {
        if (!w.empty()) words.push_back(w);
        w.clear();
      } else {
        w.push_back(c);
      }
    }
    if (!w.empty()) words.push_back(w);
    std::vector<int> near = words.empty() ? std::vector<int>() : search(words);
    std::string m = "no stop has the id or the name '" + std::string(wanted) + "'";
    if (!near.empty()) m += "; stops whose names hold those words:" + describe(stops_, near);
    throw UsageError(m);
  }
  // The stop that a match is grouped under: its parent if that is in the feed, otherwise itself. A
  // station at position 4 and its platforms at 5 and 6 all give 4, so they count as one place.
  auto key = [&](int s) {
    const Stop& st = stops_[static_cast<std::size_t>(s)];
    if (st.type == 1 || st.parent.empty()) return s;
    const int parent = stopIndex_.find(st.parent);
    return parent >= 0 ? parent : s;
  };
  const int first = key(matches.front());
  for (const int m : matches)
    if (key(m) != first)
      throw UsageError("several stops are named '" + std::string(wanted) +
                       "' and they share no parent station; name one by its stop_id:" + describe(stops_, matches));
  // A single match whose group is its parent was meant as that platform, so the trains of its
  // sister platforms are not drawn in.
  if (matches.size() == 1 && first != matches.front()) {
    // One platform of a station, named on its own.
    Place p;
    p.name = stops_[static_cast<std::size_t>(matches.front())].name;
    p.stops.push_back(matches.front());
    return p;
  }
  Place p = station(first);
  // station() adds children only for type 1, so here it gave the parent alone and the matches have
  // to be added by hand.
  if (stops_[static_cast<std::size_t>(first)].type != 1) {
    // Stops of that name under a parent that is not marked a station.
    for (const int m : matches)
      if (std::find(p.stops.begin(), p.stops.end(), m) == p.stops.end()) p.stops.push_back(m);
  }
  return p;
}

void Timetables::readroutes() {
  auto r = feed_.table("routes.txt", true);
  const int cId = r->required("route_id"), cShort = r->column("route_short_name"), cLong = r->column("route_long_name");
  while (r->next()) {
    const std::string_view id = r->text(cId);
    if (routeIndex_.find(id) >= 0) r->fail(cId, "the route_id " + quotedid(id) + " is used twice");
    routeIndex_.add(id);
    routes_.push_back({std::string(trim(r->text(cShort))), std::string(trim(r->text(cLong)))});
  }
}

void Timetables::readservices() {
  // Keeps services_ in step with serviceIndex_: a new id adds one empty Service, a known one
  // returns its position. A service that appears only in calendar_dates.txt thus exists with no
  // weeks.
  auto service = [&](std::string_view id) {
    const int i = serviceIndex_.add(id);
    if (static_cast<std::size_t>(i) >= services_.size()) services_.emplace_back();
    return i;
  };
  auto cal = feed_.table("calendar.txt", false);
  auto dates = feed_.table("calendar_dates.txt", false);
  if (!cal && !dates && !feed_.has("calendar.txt") && !feed_.has("calendar_dates.txt"))
    throw FeedError("calendar.txt: the required file is missing (the feed has neither calendar.txt nor calendar_dates.txt)");
  if (cal) {
    static const char* const days[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    int cDay[7];
    for (int d = 0; d < 7; ++d) cDay[d] = cal->required(days[d]);
    const int cId = cal->required("service_id"), cStart = cal->required("start_date"), cEnd = cal->required("end_date");
    while (cal->next()) {
      Service::Week w;
      for (int d = 0; d < 7; ++d) {
        const long v = number(cal->field(cDay[d]));
        if (v != 0 && v != 1) cal->fail(cDay[d], "'" + std::string(cal->field(cDay[d])) + "' is neither 0 nor 1");
        // Bit 0 is Monday, as in weekday(): a service from Monday to Friday has the value 31.
        if (v == 1) w.days |= 1 << d;
      }
      if (!feeddate(cal->field(cStart), w.start))
        cal->fail(cStart, "'" + std::string(cal->field(cStart)) + "' is not a date (YYYYMMDD)");
      if (!feeddate(cal->field(cEnd), w.end))
        cal->fail(cEnd, "'" + std::string(cal->field(cEnd)) + "' is not a date (YYYYMMDD)");
      services_[static_cast<std::size_t>(service(cal->text(cId)))].weeks.push_back(w);
    }
  }
  if (dates) {
    const int cId = dates->required("service_id"), cDate = dates->required("date"),
              cType = dates->required("exception_type");
    while (dates->next()) {
      Day d = 0;
      if (!feeddate(dates->field(cDate), d))
        dates->fail(cDate, "'" + std::string(dates->field(cDate)) + "' is not a date (YYYYMMDD)");
      const long type = number(dates->field(cType));
      if (type != 1 && type != 2) dates->fail(cType, "'" + std::string(dates->field(cType)) + "' is neither 1 nor 2");
      // The reference is taken after service() has made room. It must not be kept across another
      // call, since a growing vector moves its elements.
      Service& s = services_[static_cast<std::size_t>(service(dates->text(cId)))];
      (type == 1 ? s.added : s.removed).push_back(d);
    }
  }
  // runs() searches these lists by halving, which needs them in order; the file may give the dates
  // in any order.
  for (Service& s : services_) {
    std::sort(s.added.begin(), s.added.end());
    std::sort(s.removed.begin(), s.removed.end());
  }
}

// Routes and services must be loaded before this, as each trip stores their positions and an
// unknown id is a fault.
void Timetables::readtrips() {
  // Inflated ahead in a thread of its own: the trips are read before the
  // rows of stop_times.txt can be.
  auto r = feed_.table("trips.txt", true, true);
  // Room for most trips at once, from the table's size (lines of real feeds
  // run to 50 bytes and more); the index grows past it when it must.
  const std::size_t expected = std::min<std::uint64_t>(feed_.size("trips.txt") / 48, 1u << 22);
  tripIndex_.reserve(expected);
  trips_.reserve(expected);
  const int cRoute = r->required("route_id"), cService = r->required("service_id"), cId = r->required("trip_id"),
            cHead = r->column("trip_headsign");
  while (r->next()) {
    const std::string_view id = r->text(cId);
    if (id.empty()) r->fail(cId, "the trip has no trip_id");
    const std::size_t known = tripIndex_.size();
    // One call both adds and checks: an index below the old size means that the id was already
    // there.
    if (static_cast<std::size_t>(tripIndex_.add(id)) < known) r->fail(cId, "the trip_id " + quotedid(id) + " is used twice");
    Trip t;
    t.route = routeIndex_.find(r->field(cRoute));
    if (t.route < 0) r->fail(cRoute, "the route " + quotedid(r->text(cRoute)) + " is not in routes.txt");
    t.service = serviceIndex_.find(r->field(cService));
    if (t.service < 0)
      r->fail(cService, "the service " + quotedid(r->text(cService)) + " is in neither calendar.txt nor calendar_dates.txt");
    // Equal headsigns share one stored text. A blank one is stored as the empty text, which load()
    // takes as a sign to look further.
    t.headsign = headsigns_.add(trim(r->text(cHead)));
    trips_.push_back(std::move(t));
  }
}

void Timetables::readfrequencies() {
  auto r = feed_.table("frequencies.txt", false);
  if (!r) return;
  const int cTrip = r->required("trip_id"), cStart = r->required("start_time"), cEnd = r->required("end_time"),
            cHeadway = r->required("headway_secs");
  while (r->next()) {
    Frequency f{};
    f.trip = tripIndex_.find(r->field(cTrip));
    if (f.trip < 0) r->fail(cTrip, "the trip " + quotedid(r->text(cTrip)) + " is not in trips.txt");
    f.start = parsetime(r->field(cStart));
    if (f.start < 0) r->fail(cStart, "'" + std::string(r->field(cStart)) + "' is not a time (H:MM:SS)");
    f.end = parsetime(r->field(cEnd));
    if (f.end < 0) r->fail(cEnd, "'" + std::string(r->field(cEnd)) + "' is not a time (H:MM:SS)");
    const long h = number(r->field(cHeadway));
    // load() steps through the window by this number, so a headway of 0 would never reach the end.
    if (h <= 0) r->fail(cHeadway, "'" + std::string(r->field(cHeadway)) + "' is not a number of seconds above 0");
    f.headway = static_cast<int>(h);
    Trip& t = trips_[static_cast<std::size_t>(f.trip)];
    // Marks the trip as run by frequency and gives it one FirstCall, shared by all its windows.
    // This has to happen before the stop times are gone through, as only marked trips have their
    // first call recorded there.
    if (t.first < 0) {
      t.first = static_cast<int>(firsts_.size());
      firsts_.emplace_back();
    }
    frequencies_.push_back(f);
  }
}

namespace {

// The columns of stop_times.txt that the import reads, in slot order.
enum Slot { sTrip, sSeq, sStop, sDep, sArr, sPick, sDrop, sHead, sTrack, slots };

// A sieve's place for a stop id: its length and its last byte.
std::size_t sieveAt(std::string_view id) {
  // Stays between 0 and 16383, the size of the sieve. The id 70105 has length 5 and last byte 53,
  // so its place is 5 * 256 + 53 = 1333. Different ids can share a place, so a hit only means
  // "perhaps".
  return (id.size() % 64) * 256 + (id.empty() ? 0 : static_cast<unsigned char>(id.back()));
}

// Rows of stop_times.txt as the reading thread hands them over: the fields
// the import reads, copied out of the reader's buffer.
struct RowBatch {
  // Fields are kept as offsets into this buffer, not as pointers, because it may move while it
  // grows.
  std::string bytes;
  std::vector<std::uint32_t> at;  // per row: offset and length of each slot
  std::vector<long> lines;
  std::vector<char> kept;  // the row is at a wanted stop
  std::size_t size() const { return lines.size(); }
  std::string_view field(std::size_t row, int slot) const {
    // Each row has nine slots of two numbers: slot 2 of row 2 starts at (2 * 9 + 2) * 2 = 40.
    const std::size_t k = (row * slots + static_cast<std::size_t>(slot)) * 2;
    return {bytes.data() + at[k], at[k + 1]};
  }
};

// Reads a table in a thread of its own and hands its rows over in batches.
class RowReader {
 public:
  // A row is kept when its stop passes the sieve and is in the index.
  RowReader(std::unique_ptr<CsvReader> reader, const int (&columns)[slots], const std::vector<bool>& sieve,
            const StringIndex& wanted)
      : r_(std::move(reader)), sieve_(sieve), wanted_(wanted) {
    std::copy(std::begin(columns), std::end(columns), columns_);
    // Started last, when everything run() uses is in place. The sieve and the index are held by
    // reference, so both must outlive this object and stay unchanged while the thread runs.
    thread_ = std::thread([this] { run(); });
  }
  ~RowReader() {
    {
      std::lock_guard<std::mutex> lock(m_);
      // Set under the lock so that the thread cannot miss it between testing its condition and
      // going to sleep. The thread looks at it only between batches, so join() may wait for the
      // one in work.
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  // The next batch; false at the end. Rethrows the reader's error.
  bool next(RowBatch& batch) {
    std::unique_lock<std::mutex> lock(m_);
    // The caller's used batch goes back to the thread, which fills its buffers again instead of
    // allocating new ones. Views into the batch therefore end with this call.
    if (!batch.lines.empty() || !batch.bytes.empty()) spare_.push_back(std::move(batch));
    cv_.notify_all();
    cv_.wait(lock, [this] { return !ready_.empty() || done_; });
    // Batches already queued are handed out before the error, so a fault the caller finds in them
    // is told first.
    if (ready_.empty()) {
      if (!error_.empty()) throw FeedError(error_);
      return false;
    }
    batch = std::move(ready_.front());
    ready_.pop_front();
    cv_.notify_all();
    return true;
  }

 private:
  // At most 16 batches of 8192 rows, 131,072 rows, wait in the queue; then the thread pauses until
  // the caller takes one.
  static constexpr std::size_t rowsPerBatch = 8192;
  static constexpr std::size_t depth = 16;

  void run() {
    try {
      for (bool more = true; more;) {
        RowBatch b;
        {
          std::unique_lock<std::mutex> lock(m_);
          cv_.wait(lock, [this] { return stop_ || ready_.size() < depth; });
          if (stop_) return;
          if (!spare_.empty()) {
            b = std::move(spare_.back());
            spare_.pop_back();
          }
        }
        b.bytes.clear();
        b.at.clear();
        b.lines.clear();
        b.kept.clear();
        // The count is tested before next() is called, so a full batch does not read a row and
        // lose it. A false from next() ends the outer loop as well.
        while (b.lines.size() < rowsPerBatch && (more = r_->next())) {
          const std::string_view stop = r_->field(columns_[sStop]);
          // The sieve costs one bit lookup and turns away most rows; only those that pass are
          // hashed for the index, which decides.
          const bool kept = sieve_[sieveAt(stop)] && wanted_.find(stop) >= 0;
          // The reader has been limited to the first columns, so the rest of the row must be asked
          // for before the later slots are read.
          if (kept) r_->whole();
          const std::size_t k = b.at.size();
          b.at.resize(k + 2 * slots);
          std::uint32_t* at = b.at.data() + k;
          // A plain line is copied once, its fields found in the copy.
          const std::string_view raw = r_->raw();
          const auto base = static_cast<std::uint32_t>(b.bytes.size());
          b.bytes.append(raw);
          for (int s = 0; s < slots; ++s, at += 2) {
            // The slots up to sArr are filled for every row, because a trip's first and last calls
            // may be at stops nobody asked for. The later slots stay blank unless the row is kept,
            // so the order of the slots matters.
            const std::string_view f = s <= sArr || kept ? r_->field(columns_[s]) : std::string_view();
            if (f.empty()) {
              at[0] = at[1] = 0;
            } else if (!raw.empty()) {
              // The field's distance from the start of the line is added to the line's place in
              // the buffer: a field 12 bytes into a line stored at 1000 is at 1012.
              at[0] = base + static_cast<std::uint32_t>(f.data() - raw.data());
              at[1] = static_cast<std::uint32_t>(f.size());
            } else {
              at[0] = static_cast<std::uint32_t>(b.bytes.size());
              at[1] = static_cast<std::uint32_t>(f.size());
              b.bytes.append(f);
            }
          }
          b.lines.push_back(r_->line());
          b.kept.push_back(kept ? 1 : 0);
        }
        std::lock_guard<std::mutex> lock(m_);
        if (!b.lines.empty()) ready_.push_back(std::move(b));
        // Set under the same lock as the last batch is queued, so next() cannot find an empty
        // queue and wait for a batch that will not come.
        if (!more) done_ = true;
        cv_.notify_all();
      }
    } catch (const FeedError& e) {
      std::lock_guard<std::mutex> lock(m_);
      // An exception that leaves a thread's function ends the process, so the text is kept for
      // next() to throw on the caller's thread.
      error_ = e.what();
      done_ = true;
      cv_.notify_all();
    }
  }

  std::unique_ptr<CsvReader> r_;
  int columns_[slots];
  const std::vector<bool>& sieve_;
  const StringIndex& wanted_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<RowBatch> ready_;
  std::vector<RowBatch> spare_;
  bool done_ = false;
  bool stop_ = false;
  std::string error_;
  std::thread thread_;
};

}  // namespace

// Calls tables() exactly once, before or after the reading thread starts, but in either case
// before the first row is handled, because the rows look up trips that it loads.
void Timetables::readstoptimes(std::unique_ptr<CsvReader> r, const std::vector<char>& wanted,
                               const std::function<void()>& tables) {
  // The rows are split ahead while the other tables are read, unless a
  // required column is missing: that is told after their faults.
  bool early = true;
  for (const char* c : {"trip_id", "stop_sequence", "stop_id", "departure_time", "arrival_time"})
    early = early && r->column(c) >= 0;
  if (!early) tables();
  int columns[slots];
  columns[sTrip] = r->required("trip_id");
  columns[sSeq] = r->required("stop_sequence");
  columns[sStop] = r->required("stop_id");
  columns[sDep] = r->required("departure_time");
  columns[sArr] = r->required("arrival_time");
  columns[sPick] = r->column("pickup_type");
  columns[sDrop] = r->column("drop_off_type");
  columns[sHead] = r->column("stop_headsign");
  columns[sTrack] = r->column("track");
  hasTrack_ = columns[sTrack] >= 0;
  // The header and the name are copied now, since the reader is handed to the thread below and
  // fail() still needs them.
  const std::vector<std::string> header = r->columns();
  const std::string name = r->name();
  // Most rows are at other stops: a small index of the wanted ones alone,
  // and before it a sieve on the length and the last byte of the id.
  StringIndex wantedIndex;
  // Maps a position in wantedIndex to one in stops_. Stop ids are unique, so both grow by one for
  // each wanted stop.
  std::vector<int> wantedStop;
  std::vector<bool> sieve(64 * 256, false);
  for (std::size_t i = 0; i < wanted.size(); ++i)
    if (wanted[i] != 0) {
      wantedIndex.add(stops_[i].id);
      wantedStop.push_back(static_cast<int>(i));
      sieve[sieveAt(stops_[i].id)] = true;
    }
  // Rows at other stops need only the first columns.
  r->limit(static_cast<std::size_t>(*std::max_element(columns, columns + sPick)) + 1);
  // From here the reader belongs to the thread. If tables() throws, the destructor of rows stops
  // and joins the thread on the way out.
  RowReader rows(std::move(r), columns, sieve, wantedIndex);
  if (early) tables();

  RowBatch b;
  std::size_t row = 0;
  // Reads b and row by reference, so it names the line of the row being handled when it is called.
  auto fail = [&](int slot, const std::string& what) {
    const int c = columns[slot];
    throw FeedError(name + ":" + std::to_string(b.lines[row]) + ": column " +
                    (c >= 0 && static_cast<std::size_t>(c) < header.size() ? header[static_cast<std::size_t>(c)]
                                                                             : std::string("?")) +
                    ": " + what);
  };
  auto text = [&](int slot) {
    const std::string_view f = b.field(row, slot);
    const std::size_t bad = badutf8(f);
    if (bad != std::string_view::npos) fail(slot, "invalid UTF-8 (byte " + std::to_string(bad + 1) + " of the field)");
    return f;
  };
  auto time = [&](int slot) {
    const int t = parsetime(b.field(row, slot));
    if (t == -2) fail(slot, "'" + std::string(b.field(row, slot)) + "' is not a time (H:MM:SS)");
    return t;
  };
  // pickup_type, drop_off_type: false for 1 (none), true for blank, 0, 2, 3.
  auto allowed = [&](int slot) {
    const long v = number(b.field(row, slot));
    if (v == -1) return true;
    if (v < 0 || v > 3) fail(slot, "'" + std::string(b.field(row, slot)) + "' is not 0, 1, 2 or 3");
    return v != 1;
  };
  // Rows of one trip usually follow each other, so the last lookup is reused. The separate flag is
  // needed because an empty trip_id in the first row would equal the initial empty text without
  // having been looked up.
  std::string lastTrip;
  int lastIndex = -1;
  bool cached = false;
  while (rows.next(b)) {
    for (row = 0; row < b.size(); ++row) {
      const std::string_view tripId = b.field(row, sTrip);
      if (!cached || tripId != lastTrip) {
        lastTrip.assign(tripId);
        lastIndex = tripIndex_.find(tripId);
        cached = true;
      }
      const long seq = number(b.field(row, sSeq));
      if (seq < 0) fail(sSeq, "'" + std::string(b.field(row, sSeq)) + "' is not a stop sequence (a number from 0)");
      if (lastIndex >= 0) {
        Trip& t = trips_[static_cast<std::size_t>(lastIndex)];
        // Goes by the highest sequence number, not by the order in the file, to learn where the
        // trip ends; lastname() uses it.
        if (seq > t.lastSeq) {
          t.lastSeq = seq;
          t.lastStop.assign(b.field(row, sStop));
        }
        if (t.first >= 0) {
          FirstCall& f = firsts_[static_cast<std::size_t>(t.first)];
          if (f.seq < 0 || seq < f.seq) {
            f.seq = seq;
            // Kept as text and parsed in load(), so a malformed first time at an unwanted stop
            // matters only if the trip yields a train.
            f.time = b.field(row, sDep);
            if (trim(f.time).empty()) f.time = b.field(row, sArr);
            f.line = b.lines[row];
          }
        }
      }
      if (b.kept[row] == 0) continue;
      // The thread set kept only after finding this id in the same index, so the lookup cannot
      // give -1.
      const int stop = wantedStop[static_cast<std::size_t>(wantedIndex.find(b.field(row, sStop)))];
      // An unknown trip is a fault only at a wanted stop; elsewhere its rows are passed over.
      if (lastIndex < 0) fail(sTrip, "the trip " + quotedid(text(sTrip)) + " is not in trips.txt");
      // A braced list is evaluated from left to right, so with several bad fields in one row the
      // departure time is reported first.
      Call c{lastIndex, seq, stop, time(sDep), time(sArr), allowed(sPick), allowed(sDrop), b.lines[row],
             std::string(trim(text(sHead))), std::string(trim(text(sTrack)))};
      calls_.push_back(std::move(c));
    }
  }
}

// Prefers the name of the parent station to that of the platform. The last stop's id was not
// checked on reading, so an unknown one gives an empty name.
std::string Timetables::lastname(const Trip& trip) const {
  const int s = stopIndex_.find(trip.lastStop);
  if (s < 0) return std::string();
  const Stop& stop = stops_[static_cast<std::size_t>(s)];
  if (!stop.parent.empty()) {
    const int p = stopIndex_.find(stop.parent);
    if (p >= 0) return stops_[static_cast<std::size_t>(p)].name;
  }
  return stop.name;
}

void Timetables::load(const std::vector<std::pair<Place, Place>>& pairs) {
  // Inflating stop_times.txt starts while the smaller tables are read.
  auto stopTimes = feed_.table("stop_times.txt", true, true);
  const std::size_t n = stops_.size();
  std::vector<char> wanted(n, 0);
  // wanted is the union over all pairs and decides which rows are kept; from and to tell for each
  // pair on which side a stop stands. A stop may be on both.
  std::vector<std::vector<char>> from(pairs.size(), std::vector<char>(n, 0)), to(pairs.size(), std::vector<char>(n, 0));
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    for (const int s : pairs[p].first.stops) wanted[static_cast<std::size_t>(s)] = from[p][static_cast<std::size_t>(s)] = 1;
    for (const int s : pairs[p].second.stops) wanted[static_cast<std::size_t>(s)] = to[p][static_cast<std::size_t>(s)] = 1;
  }
  readstoptimes(std::move(stopTimes), wanted, [this] {
    // The order matters: trips refer to routes and services, and frequencies refer to trips.
    readroutes();
    readservices();
    readtrips();
    readfrequencies();
  });

  // The file may list rows in any order. The sort puts each trip's calls side by side in travel
  // order, which the duplicate check and the grouping below depend on.
  std::stable_sort(calls_.begin(), calls_.end(), [](const Call& a, const Call& b) {
    return a.trip != b.trip ? a.trip < b.trip : a.seq < b.seq;
  });
  for (std::size_t i = 1; i < calls_.size(); ++i)
    if (calls_[i].trip == calls_[i - 1].trip && calls_[i].seq == calls_[i - 1].seq) {
      const Call& a = calls_[i - 1].line < calls_[i].line ? calls_[i - 1] : calls_[i];
      const Call& b = calls_[i - 1].line < calls_[i].line ? calls_[i] : calls_[i - 1];
      throw FeedError("stop_times.txt:" + std::to_string(b.line) + ": column stop_sequence: " + std::to_string(b.seq) +
                      " is used twice in the trip " + quotedid(tripIndex_.key(b.trip)) + " (also on line " +
                      std::to_string(a.line) + ")");
    }

  // Holds pointers into frequencies_, which is complete by now and must not grow while they are in
  // use.
  std::vector<std::vector<const Frequency*>> byTrip;
  if (!frequencies_.empty()) {
    byTrip.resize(trips_.size());
    for (const Frequency& f : frequencies_) byTrip[static_cast<std::size_t>(f.trip)].push_back(&f);
  }
  trains_.assign(pairs.size(), {});
  for (std::size_t begin = 0; begin < calls_.size();) {
    std::size_t end = begin;
    while (end < calls_.size() && calls_[end].trip == calls_[begin].trip) ++end;
    const int tripNo = calls_[begin].trip;
    const Trip& trip = trips_[static_cast<std::size_t>(tripNo)];
    for (std::size_t p = 0; p < pairs.size(); ++p) {
      const Call* dep = nullptr;
      const Call* arr = nullptr;
      // Takes the last boarding before the first possible arrival: with calls at from, from and to
      // numbered 1, 3 and 7, the train leaves at 3 and arrives at 7. A to stop met before any
      // boarding is not an arrival, so trips in the opposite direction give nothing.
      for (std::size_t i = begin; i < end && arr == nullptr; ++i) {
        const Call& c = calls_[i];
        if (to[p][static_cast<std::size_t>(c.stop)] != 0 && c.dropoff && dep != nullptr) arr = &c;
        else if (from[p][static_cast<std::size_t>(c.stop)] != 0 && c.pickup) dep = &c;
      }
      if (arr == nullptr) continue;
      const std::string& tripId = tripIndex_.key(tripNo);
      // Where a stop has only one of its two times, that one serves for both.
      const int leaves = dep->depart >= 0 ? dep->depart : dep->arrive;
      const int arrives = arr->arrive >= 0 ? arr->arrive : arr->depart;
      if (leaves < 0 || arrives < 0) {
        notes_.push_back("the trip " + quotedid(tripId) + " is left out: stop_times.txt line " +
                         std::to_string(leaves < 0 ? dep->line : arr->line) + " gives it no time at " +
                         (leaves < 0 ? pairs[p].first.name : pairs[p].second.name));
        continue;
      }
      Train t;
      t.trip = tripNo;
      const std::string& tripHead = headsigns_.key(trip.headsign);
      // The stop's own headsign comes first, as it may change along the way, then the trip's, then
      // the name of the last stop.
      std::string head = !dep->headsign.empty() ? dep->headsign : !tripHead.empty() ? tripHead : lastname(trip);
      t.text1 = " " + tocp437(head);
      const Stop& at = stops_[static_cast<std::size_t>(dep->stop)];
      const Route& route = routes_[static_cast<std::size_t>(trip.route)];
      // Shows the first of these that is filled: the stop's platform, the track, the route's short
      // name, its long name. With none of them the text stays empty.
      if (!at.platform.empty()) t.text2 = " Platform " + tocp437(at.platform);
      else if (!dep->track.empty()) t.text2 = " Track " + tocp437(dep->track);
      else if (!route.shortName.empty()) t.text2 = " " + tocp437(route.shortName);
      else if (!route.longName.empty()) t.text2 = " " + tocp437(route.longName);
      if (trip.first < 0) {
        t.depart = leaves;
        t.arrive = arrives;
        trains_[p].push_back(t);
        continue;
      }
      const FirstCall& first = firsts_[static_cast<std::size_t>(trip.first)];
      // For a trip run by frequency the stop times are only a pattern: what counts is their
      // distance from the trip's first time.
      const int base = parsetime(first.time);
      if (base == -2)
        throw FeedError("stop_times.txt:" + std::to_string(first.line) + ": column departure_time: '" + first.time +
                        "' is not a time (H:MM:SS)");
      if (base < 0) {
        notes_.push_back("the trip " + quotedid(tripId) + " is left out: its first stop time (stop_times.txt line " +
                         std::to_string(first.line) + ") has no time to run its frequencies from");
        continue;
      }
      for (const Frequency* f : byTrip[static_cast<std::size_t>(tripNo)])
        for (long start = f->start; start < f->end; start += f->headway) {
          // With a first time of 6:00, a departure here at 6:10 and a window from 7:00 to 8:00
          // every 1200 seconds, the offsets are 3600, 4800 and 6000, so trains leave at 7:10, 7:30
          // and 7:50. A start at 8:00 itself is outside the window.
          const long offset = start - base;
          // rows() divides the departure by the length of a day and needs it to be 0 or more.
          if (leaves + offset < 0) continue;
          t.depart = static_cast<int>(leaves + offset);
          t.arrive = static_cast<int>(arrives + offset);
          trains_[p].push_back(t);
        }
    }
    begin = end;
  }
}

std::vector<Row> Timetables::rows(std::size_t pair, Day day, bool weekend) const {
  std::vector<Row> out;
  for (const Train& t : trains_[pair]) {
    // A departure past 24:00 belongs to the service of an earlier date: 90600 seconds (25:10)
    // gives n = 1, so the service must run the day before and the row shows 4200 (1:10). The
    // arrival is moved by the same n and may still exceed one day when the train crosses midnight.
    const int n = t.depart / daySeconds;
    if (!services_[static_cast<std::size_t>(trips_[static_cast<std::size_t>(t.trip)].service)].runs(day - n)) continue;
    // Each row points at a train inside trains_, so it is valid only while this object lives and
    // trains_ is unchanged.
    out.push_back({weekend, t.depart - n * daySeconds, t.arrive - n * daySeconds, &t});
  }
  // Trains that leave at the same time keep their order in trains_, so the list comes out the same
  // on each call.
  std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) { return a.depart < b.depart; });
  return out;
}

}  // namespace quaywise::gtfs
