#include "gtfs/cli/commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <tuple>

#include "app/version.h"
#include "console/printable.h"
#include "gtfs/cli/tell.h"
#include "gtfs/names/text.h"
#include "gtfs/plan/entries.h"
#include "gtfs/plan/files.h"
#include "gtfs/plan/writer.h"
#include "gtfs/read/feed.h"
#include "gtfs/read/fetch.h"
#include "gtfs/read/message.h"
#include "gtfs/read/usageerror.h"
#include "gtfs/schedule/timetables.h"
#include "timetable/listing.h"

namespace quaywise::gtfs {

namespace {

struct Options {
  std::string command;
  // The options given, by their first names, with the name as written.
  std::map<std::string, std::string> given;
  std::vector<std::string> args;
  std::string output;
  bool hasOutput = false;
  std::string title;
  bool hasTitle = false;
  std::string date, weekdayDate, weekendDate;
  bool nearest = false;
};

Options parse(int argc, const char* const* argv) {
  Options o;
  bool plain = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (!plain && a == "--") {
      plain = true;
      continue;
    }
    if (plain || a.empty() || a[0] != '-' || a == "-") {
      if (o.command.empty()) o.command = a;
      else o.args.push_back(a);
      continue;
    }
    std::string value;
    bool inline_ = false;
    const std::size_t eq = a.find('=');
    if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      inline_ = true;
    }
    auto take = [&](const std::string& name) {
      o.given.emplace(name, a);
      if (inline_) return value;
      if (i + 1 >= argc) throw UsageError(a + " needs a value");
      return std::string(argv[++i]);
    };
    // A date, empty or not, is a date or wrong.
    auto date = [&](const std::string& name) {
      std::string d = take(name);
      parsedate(d, a);
      return d;
    };
    if (a == "-o" || a == "--output") {
      o.output = take("-o");
      o.hasOutput = true;
    } else if (a == "--title") {
      o.title = take("--title");
      o.hasTitle = true;
    } else if (a == "--date") {
      o.date = date(a);
    } else if (a == "--weekday") {
      o.weekdayDate = date(a);
    } else if (a == "--weekend") {
      o.weekendDate = date(a);
    } else if (a == "--nearest") {
      if (inline_) throw UsageError("--nearest takes no value");
      o.given.emplace(a, a);
      o.nearest = true;
    } else if (a == "--help" || a == "-h") {
      o.command = "--help";
      return o;
    } else if (a == "--version") {
      o.command = "--version";
      return o;
    } else {
      throw UsageError("unknown option " + a);
    }
  }
  return o;
}

struct Dates {
  Day weekday, weekend;
};

Dates choosedates(const Options& o) {
  const Day from = o.date.empty() ? localtoday() : parsedate(o.date, "--date");
  Dates d{};
  if (o.nearest) {
    if (!o.weekdayDate.empty() || !o.weekendDate.empty())
      throw UsageError(std::string(o.weekdayDate.empty() ? "--weekend" : "--weekday") +
                       " and --nearest both choose a date; give one of them");
    // The first day of each day type on or after from.
    d.weekday = workday(from) ? from : onorafter(from, std::chrono::Monday);
    d.weekend = !workday(from) ? from : onorafter(from, std::chrono::Saturday);
    return d;
  }
  if (o.weekdayDate.empty()) {
    d.weekday = onorafter(from, std::chrono::Wednesday);
  } else {
    d.weekday = parsedate(o.weekdayDate, "--weekday");
    if (!workday(d.weekday))
      throw UsageError("--weekday: " + isodate(d.weekday) + " is a " + dayname(d.weekday) + ", not a day from Monday to Friday");
  }
  if (o.weekendDate.empty()) {
    d.weekend = onorafter(from, std::chrono::Saturday);
  } else {
    d.weekend = parsedate(o.weekendDate, "--weekend");
    if (workday(d.weekend))
      throw UsageError("--weekend: " + isodate(d.weekend) + " is a " + dayname(d.weekend) + ", not a Saturday or Sunday");
  }
  return d;
}

// "Wednesday 2026-12-23".
std::string dayanddate(Day d) { return std::string(dayname(d)) + " " + isodate(d); }

// What the routes of a pair run, by route_type: one word, "train" when
// they differ or the type is not one of these.
struct Vehicle {
  const char* one;
  const char* many;
};

Vehicle vehicleof(long type) {
  if (type == 0 || (type >= 900 && type < 1000)) return {"tram", "trams"};
  if (type == 1 || (type >= 400 && type < 500)) return {"subway", "subways"};
  if (type == 3 || type == 11 || (type >= 200 && type < 300) || (type >= 700 && type < 900)) return {"bus", "buses"};
  if (type == 4 || type == 1000 || type == 1200) return {"ferry", "ferries"};
  return {"train", "trains"};
}

Vehicle vehicleof(const PairTrips& t) {
  if (t.types.empty()) return {"train", "trains"};
  const Vehicle first = vehicleof(*t.types.begin());
  for (const long type : t.types)
    if (std::strcmp(vehicleof(type).one, first.one) != 0) return {"train", "trains"};
  return first;
}

std::string count(std::size_t n, const Vehicle& v) { return std::to_string(n) + " " + (n == 1 ? v.one : v.many); }

// How the other days of the chosen day's week differ from it, by what a
// passenger sees: the times at FROM and at TO and where the train goes.
std::string otherdays(const Timetables& t, std::size_t pair, Day chosen, const std::vector<Row>& chosenRows,
                      bool weekend) {
  const Vehicle v = vehicleof(t.pairtrips(pair));
  using Key = std::tuple<int, int, std::string_view>;
  auto keys = [&](const std::vector<Row>& rows) {
    std::vector<Key> k;
    for (const Row& r : rows) k.emplace_back(r.depart, r.arrive, *r.train->text1);
    std::sort(k.begin(), k.end());
    return k;
  };
  const auto mine = keys(chosenRows);
  const Day monday = mondayof(chosen);
  std::string same, out;
  for (int i = weekend ? 5 : 0; i < (weekend ? 7 : 5); ++i) {
    const Day d = monday + i;
    if (d == chosen) continue;
    const auto other = keys(t.rows(pair, d, weekend));
    std::vector<Key> missing, added;
    std::set_difference(mine.begin(), mine.end(), other.begin(), other.end(), std::back_inserter(missing));
    std::set_difference(other.begin(), other.end(), mine.begin(), mine.end(), std::back_inserter(added));
    if (missing.empty() && added.empty()) {
      same += std::string(same.empty() ? "" : ", ") + dayname(d);
      continue;
    }
    out += "; " + dayanddate(d) + ":";
    if (!missing.empty()) out += " " + count(missing.size(), v) + " missing";
    if (!added.empty()) out += std::string(missing.empty() ? "" : ",") + " " + count(added.size(), v) + " added";
  }
  if (!same.empty()) out += "; " + same + " the same";
  return out;
}

std::string hhmm(int seconds) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d:%02d", seconds / 3600 % 100, seconds / 60 % 60);
  return b;
}

// Tells of the trains of a file that the viewer never lists.
void tellhidden(std::ostream& err, const std::string& file, const std::vector<Row>& rows, const Vehicle& v) {
  std::vector<TrainLine> lines;
  for (const Row& r : rows) lines.push_back(trainfields(r));
  const std::vector<CrowdedTrain> hidden = crowdedout(lines);
  if (hidden.empty()) return;
  std::string which;
  for (const CrowdedTrain& h : hidden) {
    const Row& r = rows[static_cast<std::size_t>(h.row)];
    which += std::string(which.empty() ? "" : ", ") + (r.weekend ? weekendMark : weekdayMark) + " " + hhmm(r.depart);
  }
  tell(err, file + ": " + count(hidden.size(), v) + " kept in the file are never shown: the viewer lists at most " +
                std::to_string(listedLimit) + " trains of one hour and day type: " + which);
}

struct Job {
  std::size_t pair;
  std::string description;
  std::vector<Row> rows;
  std::string name;
  // What part of the pair's trains the entry holds, in full and short.
  std::string label, shortLabel;
  bool allShown = false;  // the viewer lists every train: known while planning
};

std::string slug(const std::string& cp437name) {
  std::string s;
  for (const char c : cp437name) {
    if (s.size() >= 4) break;
    if (c >= 'A' && c <= 'Z') s.push_back(static_cast<char>(c - 'A' + 'a'));
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) s.push_back(c);
  }
  return s;
}

// Splits a day type's rows into files of at most 200 trains, at the turn
// of an hour where it can.
std::vector<std::vector<Row>> split(const std::vector<Row>& rows) {
  std::vector<std::vector<Row>> parts;
  std::size_t i = 0;
  while (i < rows.size()) {
    std::size_t end = i;
    std::size_t j = i;
    while (j < rows.size()) {
      std::size_t k = j;
      while (k < rows.size() && rows[k].depart / 3600 == rows[j].depart / 3600) ++k;
      if (k - i > static_cast<std::size_t>(trainsPerFile)) break;
      end = j = k;
    }
    if (end == i) end = i + static_cast<std::size_t>(trainsPerFile);
    parts.emplace_back(rows.begin() + static_cast<long>(i), rows.begin() + static_cast<long>(end));
    i = end;
  }
  return parts;
}

// A field of a tab-separated line: tabs and line breaks as blanks, other
// controls spelled out.
std::string plain(std::string_view s) { return printable(oneline(s)); }

// Standard output written out; a failed write is a write error.
void flushout(std::ostream& out) {
  out.flush();
  if (out) return;
  const auto* file = dynamic_cast<const OutputBuffer*>(out.rdbuf());
  const int error = file != nullptr ? file->error() : 0;
  throw FeedError(std::string("standard output: cannot be written") +
                  (error != 0 ? std::string(" (") + std::strerror(error) + ")" : ""));
}

// What the command line alone tells, judged before the feed is opened: the
// options each command takes, the room in the menu, a file to write.
void judge(const Options& o) {
  static const std::map<std::string, std::set<std::string>> takes{
      {"stops", {}},
      {"timetable", {"-o", "--date", "--weekday", "--weekend", "--nearest"}},
      {"menu", {"--title", "--date", "--weekday", "--weekend", "--nearest"}},
  };
  const auto command = takes.find(o.command);
  if (command == takes.end()) return;
  for (const auto& [name, written] : o.given)
    if (command->second.count(name) == 0) throw UsageError(written + " is not an option of " + o.command);
  if (o.command == "menu" && o.args.size() >= 4 && o.args.size() % 2 == 0) {
    const std::size_t pairs = (o.args.size() - 2) / 2;
    if (pairs > static_cast<std::size_t>(menuRows))
      throw UsageError("the menu would need " + std::to_string(pairs) + " entries, and it holds " +
                       std::to_string(menuRows));
  }
  if (o.command == "timetable" && o.hasOutput) splitpath(o.output);
}

// Names one after another, each on one line; with most set, only as many
// whole names as fit in it, then "...".
std::string joined(const std::vector<std::string>& names, const std::string& between, std::size_t most) {
  std::string out;
  for (const std::string& n : names) {
    const std::string next = out + (out.empty() ? "" : between) + plain(n);
    if (most != 0 && next.size() > most) return out.empty() ? next.substr(0, most - 3) + "..." : out + between + "...";
    out = next;
  }
  return out;
}

// The stops of a feed, and the places their ids and names stand for.
struct FeedStops {
  const Feed& feed;
  const Stops stops;
  const PlaceFinder places;

  explicit FeedStops(const Feed& f)
      : feed(f), stops(readstops(f)), places(stops, [this] { return readtransfers(feed, stops); }) {}
  FeedStops(const FeedStops&) = delete;
  FeedStops& operator=(const FeedStops&) = delete;
  // What calls at each of these stops, the tables read for them.
  std::vector<StopUse> uses(const std::vector<int>& which) const {
    return stopuses(stops, readtables(feed, stops, usestops(stops, which), true), which);
  }
};

// Names that stand for stops apart from each other, each stop with its id,
// kind, parent station and the routes that call there.
std::string placesapart(const FeedStops& t, const std::vector<std::pair<std::string, std::vector<int>>>& unclear) {
  std::vector<int> all;
  for (const auto& u : unclear) all.insert(all.end(), u.second.begin(), u.second.end());
  const std::vector<StopUse> uses = t.uses(all);
  std::string m;
  std::size_t k = 0;
  for (const auto& [what, stops] : unclear) {
    if (!m.empty()) m += "\n";
    m += quoted(what) +
         " names stops more than 1 km apart (or, without coordinates, tied by no transfer); name one by its stop_id:";
    for (const int s : stops) {
      const Stop& stop = t.stops[s];
      m += "\n  " + oneline(stop.id) + "  " + oneline(stop.name) + " (" + (stop.type == 1 ? "station" : "platform");
      if (!stop.parent.empty()) m += ", in station " + oneline(stop.parent);
      const std::string routes = joined(uses[k++].routes, " ", 0);
      m += routes.empty() ? std::string(", no routes") : ", routes " + routes;
      m += ")";
    }
  }
  return m;
}

int stopscommand(const Options& o, std::ostream& out) {
  if (o.args.empty()) throw UsageError("stops needs a FEED");
  const LocalFeed local(o.args[0]);
  Feed feed(local.path(), local.shown());
  const FeedStops t(feed);
  const std::vector<std::string> words(o.args.begin() + 1, o.args.end());
  const std::vector<int> found = t.places.search(words);
  const std::vector<StopUse> uses = t.uses(found);
  out << "stop_id\tname\ttype\tparent\tplatform\troutes\ttowards\n";
  for (std::size_t k = 0; k < found.size(); ++k) {
    const Stop& s = t.stops[found[k]];
    static const char* const kinds[] = {"platform", "station", "entrance", "node", "boarding area"};
    out << plain(s.id) << '\t' << plain(s.name) << '\t' << kinds[s.type] << '\t' << plain(s.parent) << '\t'
        << plain(s.platform) << '\t' << joined(uses[k].routes, " ", 0) << '\t' << joined(uses[k].towards, ", ", 60)
        << '\n';
  }
  flushout(out);
  return 0;
}

// What a menu import did to its folder, in one line.
void tellwritten(std::ostream& err, const std::string& dir, std::size_t timetables,
                 const std::vector<std::string>& unchanged) {
  const std::string what =
      dir + "/menu.dat and " + std::to_string(timetables) + " timetable" + (timetables == 1 ? "" : "s");
  if (unchanged.size() == timetables + 1) {
    tell(err, what + " are unchanged: nothing written");
    return;
  }
  std::string names;
  for (const std::string& n : unchanged) names += (names.empty() ? "" : ", ") + n;
  tell(err, "wrote " + what +
                (names.empty() ? "" : " (unchanged, left as " + std::string(unchanged.size() == 1 ? "it was: " : "they were: ") + names + ")"));
}

// FEED as read: a path, or a URL downloaded (asked for again with what is
// kept in keepIn, when that names a folder). What the download did is told.
struct OpenFeed {
  LocalFeed local;
  Feed feed;

  OpenFeed(const std::string& name, const std::string& keepIn, std::ostream& err)
      : local(name, keepIn), feed(local.path(), local.shown()) {
    if (!local.note().empty()) tell(err, local.note());
  }
};

// What timetable (FEED FROM TO) and menu (FEED DIR FROM TO ...) start
// from: the dates and the folder to write judged, the feed (menu keeps a
// download in DIR), the pairs and their trains, the feed's notes told.
struct Import {
  Dates dates;
  OpenFeed source;
  FeedStops stops;
  std::vector<Pair> pairs;
  Timetables timetables;

  Import(const Options& o, std::ostream& err)
      : dates(judgetarget(o)),
        source(o.args[0], o.command == "menu" ? o.args[1] : std::string(), err),
        stops(source.feed),
        pairs(places(stops, o.args, o.command == "menu" ? 2 : 1)),
        timetables(stops.stops, readtables(source.feed, stops.stops, pairstops(stops.stops, pairs), false), pairs,
                   dates.weekday, dates.weekend) {
    for (const std::string& n : timetables.notes()) tell(err, n);
    if (o.nearest)
      tell(err, "the nearest days taken: weekdays as on " + dayanddate(dates.weekday) + ", weekends as on " +
                    dayanddate(dates.weekend));
    judgecoverage(err);
  }
  // Both dates outside those the feed covers are an error; a feed that
  // ends within a week of them is named.
  void judgecoverage(std::ostream& err) const {
    const Coverage& c = timetables.coverage();
    if (!c.known()) return;
    const std::string covers = "the feed covers " + isodate(c.first) + " to " + isodate(c.last);
    if (!c.holds(dates.weekday) && !c.holds(dates.weekend))
      throw FeedError(dayanddate(dates.weekday) + " and " + dayanddate(dates.weekend) +
                      " lie outside the dates of the feed: " + covers + ": nothing written");
    const Day latest = std::max(dates.weekday, dates.weekend);
    if (c.last - latest >= 7) return;
    std::string m = "the feed ends on " + dayanddate(c.last) + ", within 7 days of the chosen dates";
    for (const Day d : {dates.weekday, dates.weekend})
      if (!c.holds(d)) m += " (" + dayanddate(d) + " lies outside it)";
    tell(err, m + ": " + covers + "; a newer feed is needed soon");
  }
  // The dates, then the folder that will be written, before the feed is read.
  static Dates judgetarget(const Options& o) {
    const Dates dates = choosedates(o);
    if (o.command == "menu") checkfolder(o.args[1], true);
    else if (o.hasOutput) checkfolder(splitpath(o.output).first, false);
    return dates;
  }
  // The pairs' places; names that stand for places apart are one usage
  // error that tells every one of them.
  static std::vector<Pair> places(const FeedStops& t, const std::vector<std::string>& args, std::size_t first) {
    std::vector<Pair> pairs;
    std::vector<std::pair<std::string, std::vector<int>>> unclear;
    auto one = [&](const std::string& what) {
      std::vector<int> apart;
      Place p = t.places.place(what, apart);
      if (!apart.empty() && std::none_of(unclear.begin(), unclear.end(), [&](const auto& u) { return u.second == apart; }))
        unclear.emplace_back(what, apart);
      return p;
    };
    for (std::size_t i = first; i + 1 < args.size(); i += 2) {
      Place from = one(args[i]);
      pairs.emplace_back(std::move(from), one(args[i + 1]));
    }
    if (!unclear.empty()) throw UsageError(placesapart(t, unclear));
    return pairs;
  }
  // "FROM to TO", UTF-8.
  std::string label(std::size_t p) const { return oneline(pairs[p].first.name) + " to " + oneline(pairs[p].second.name); }
  // The heading of a pair's timetable files.
  std::string headingof(std::size_t p) const {
    return heading(tocp437(pairs[p].first.name), tocp437(pairs[p].second.name));
  }
};

// A pair's rows on the chosen weekday and weekend day.
struct PairRows {
  std::vector<Row> weekdays, weekend;
  PairRows() = default;
  PairRows(const Import& im, std::size_t p)
      : weekdays(im.timetables.rows(p, im.dates.weekday, false)), weekend(im.timetables.rows(p, im.dates.weekend, true)) {}
  std::size_t size() const { return weekdays.size() + weekend.size(); }
  std::vector<Row> all() const {
    std::vector<Row> rows = weekdays;
    rows.insert(rows.end(), weekend.begin(), weekend.end());
    return rows;
  }
};

// Nothing to write for a pair, and what stood in the way: status 1.
int notrain(std::ostream& err, const Import& im, std::size_t p) {
  const PairTrips& t = im.timetables.pairtrips(p);
  const Vehicle v = vehicleof(t);
  const std::string from = oneline(im.pairs[p].first.name), to = oneline(im.pairs[p].second.name);
  std::string why;
  auto add = [&why](const std::string& s) { why += (why.empty() ? "" : "; ") + s; };
  auto trips = [](int n) { return std::to_string(n) + (n == 1 ? " trip calls" : " trips call"); };
  if (const std::size_t other = im.timetables.trains(p).size(); other != 0)
    add(count(other, v) + " of other dates: their services run on none of the chosen dates");
  if (t.noPickup != 0) add(trips(t.noPickup) + " at " + from + " and later at " + to + " but let no one on at " + from);
  if (t.noDropoff != 0) add(trips(t.noDropoff) + " at " + from + " and later at " + to + " but let no one off at " + to);
  if (t.reversed != 0) add(trips(t.reversed) + " at both only in the other order, " + to + " before " + from);
  if (why.empty()) why = "no trip calls at both";
  tell(err, std::string("no ") + v.one + " runs from " + im.label(p) + " on " + dayanddate(im.dates.weekday) + " or " +
                dayanddate(im.dates.weekend) + ": " + why + ": nothing written");
  return 1;
}

// The chosen days' trains of a pair, and how the other days differ.
void tellpair(std::ostream& err, const Import& im, std::size_t p, const PairRows& rows) {
  const std::string label = im.label(p);
  const Vehicle v = vehicleof(im.timetables.pairtrips(p));
  tell(err, label + ": weekdays as on " + dayanddate(im.dates.weekday) + ", " + count(rows.weekdays.size(), v) +
                otherdays(im.timetables, p, im.dates.weekday, rows.weekdays, false));
  tell(err, label + ": weekends as on " + dayanddate(im.dates.weekend) + ", " + count(rows.weekend.size(), v) +
                otherdays(im.timetables, p, im.dates.weekend, rows.weekend, true));
}

// The timetable to standard output, or to -o FILE through the folder writer.
void writetimetable(const Options& o, const std::string& file, std::ostream& out, std::ostream& err,
                    const std::vector<Row>& rows, const Vehicle& v) {
  if (!o.hasOutput) {
    out << file;
    flushout(out);
    tellhidden(err, "standard output", rows, v);
    return;
  }
  if (!writeone(o.output, file)) tell(err, o.output + " is unchanged: nothing written");
  tellhidden(err, o.output, rows, v);
}

int timetablecommand(const Options& o, std::ostream& out, std::ostream& err) {
  if (o.args.size() != 3) throw UsageError("timetable needs FEED FROM TO");
  const Import im(o, err);
  const PairRows pair(im, 0);
  if (pair.size() == 0) return notrain(err, im, 0);
  if (pair.size() > static_cast<std::size_t>(trainsPerFile)) {
    tell(err, count(pair.size(), vehicleof(im.timetables.pairtrips(0))) + " run from " + im.label(0) + " (" +
                  std::to_string(pair.weekdays.size()) + " on weekdays, " + std::to_string(pair.weekend.size()) +
                  " at weekends), more than the " + std::to_string(trainsPerFile) +
                  " a timetable file holds: nothing written (the menu command splits them into several files)");
    return 1;
  }
  tellpair(err, im, 0, pair);
  const std::vector<Row> rows = pair.all();
  writetimetable(o, timetablefile(im.headingof(0), rows), out, err, rows, vehicleof(im.timetables.pairtrips(0)));
  return 0;
}

// The menu's entries and their files' names.
class MenuPlan {
 public:
  std::vector<Job> jobs;

  // A pair's entries: one; or, when its trains do not fit one file or the
  // viewer would never list some of them, one per route; and what does not
  // fit one file split into its weekdays and weekends and files of at most
  // 200 trains.
  void add(std::ostream& err, const Import& im, std::size_t p, const PairRows& rows) {
    const std::string from = tocp437(im.pairs[p].first.name), to = tocp437(im.pairs[p].second.name);
    std::string stem = slug(from) + slug(to);
    if (stem.empty()) stem = "line";
    const bool fits = rows.size() <= static_cast<std::size_t>(trainsPerFile);
    if (fits && !crowded(rows.all())) {
      jobs.push_back({p, "", rows.all(), name(stem), "", "", true});
      return;
    }
    const std::size_t before = jobs.size();
    const Vehicle v = vehicleof(im.timetables.pairtrips(p));
    const auto routes = byroute(im, rows);
    if (routes.size() > 1) {
      for (const auto& [route, part] : routes) {
        const std::string r = tocp437(route);
        addpair(p, part, ", route " + r, " " + r, stem);
      }
      tell(err, im.label(p) + ": " + count(rows.size(), v) +
                    (fits ? ", more than the viewer lists of one hour,"
                          : ", more than the " + std::to_string(trainsPerFile) + " a timetable file holds,") +
                    " split by route into " + std::to_string(jobs.size() - before) + " entries");
    } else if (!fits) {
      addpair(p, rows, "", "", stem);
      tell(err, im.label(p) + ": " + count(rows.size(), v) + ", more than the " + std::to_string(trainsPerFile) +
                    " a timetable file holds, split into " + std::to_string(jobs.size() - before) + " entries");
    } else {
      jobs.push_back({p, "", rows.all(), name(stem), "", ""});
    }
    took_.emplace_back(im.label(p), jobs.size() - before);
  }

  // Which pairs took more than one entry, and how many.
  std::string took() const {
    std::string out;
    for (const auto& [label, n] : took_)
      if (n > 1) out += (out.empty() ? "" : ", ") + oneline(label) + " " + std::to_string(n);
    return out;
  }

  // Each entry's description: no two alike.
  void describe(const Import& im) {
    std::set<std::string> taken;
    for (Job& j : jobs) {
      const std::string from = tocp437(im.pairs[j.pair].first.name), to = tocp437(im.pairs[j.pair].second.name);
      const auto room = static_cast<std::size_t>(descriptionText);
      j.description = describepair(from, to, j.label, j.shortLabel, room);
      for (int k = 2; taken.count(j.description) != 0; ++k)
        j.description = describepair(from, to, j.label + " " + std::to_string(k), j.shortLabel + " " + std::to_string(k), room);
      taken.insert(j.description);
    }
  }

 private:
  static bool crowded(const std::vector<Row>& rows) {
    std::vector<TrainLine> lines;
    for (const Row& r : rows) lines.push_back(trainfields(r));
    return !crowdedout(lines).empty();
  }
  // The rows by the routes' names (short, else long), in the order of names.
  static std::map<std::string, PairRows> byroute(const Import& im, const PairRows& rows) {
    std::map<std::string, PairRows> out;
    for (const bool weekend : {false, true})
      for (const Row& r : weekend ? rows.weekend : rows.weekdays) {
        const Route& route = im.timetables.routeof(*r.train);
        PairRows& part = out[route.shortName.empty() ? route.longName : route.shortName];
        (weekend ? part.weekend : part.weekdays).push_back(r);
      }
    return out;
  }
  // Rows of a pair in one entry, or in files by day type and time of day.
  void addpair(std::size_t p, const PairRows& rows, const std::string& label, const std::string& shortLabel,
               const std::string& stem) {
    if (rows.size() <= static_cast<std::size_t>(trainsPerFile)) {
      jobs.push_back({p, "", rows.all(), name(stem), label, shortLabel});
      return;
    }
    addparts(p, rows.weekdays, label + ", weekdays", shortLabel + " wkdy", stem + "d");
    addparts(p, rows.weekend, label + ", weekends", shortLabel + " wknd", stem + "e");
  }
  // A day type's entries; their labels name the first and last train each holds.
  void addparts(std::size_t p, const std::vector<Row>& rows, const std::string& kind, const std::string& shortKind,
                const std::string& stem) {
    if (rows.empty()) return;
    const auto parts = split(rows);
    for (const auto& part : parts) {
      std::string label = kind, shortLabel = shortKind;
      if (parts.size() > 1) {
        const int first = part.front().depart, last = part.back().depart;
        label += " " + hhmm(first) + "-" + hhmm(last);
        shortLabel += " " + hhmm(first).substr(0, 2) + "-" + hhmm(last).substr(0, 2);
      }
      jobs.push_back({p, "", part, name(stem), label, shortLabel});
    }
  }
  // A file name not yet taken: stem.dat, stem2.dat, ...
  std::string name(const std::string& stem) {
    std::string n = stem + ".dat";
    for (int k = 2; names_.count(n) != 0; ++k) n = stem + std::to_string(k) + ".dat";
    names_.insert(n);
    return n;
  }
  std::set<std::string> names_{"menu.dat"};
  std::vector<std::pair<std::string, std::size_t>> took_;
};

// The title as the menu file holds it; a usage error when it does not fit.
std::string menutitle(const Options& o) {
  if (!o.hasTitle) throw UsageError("menu needs --title TEXT");
  if (badutf8(o.title) != std::string::npos) throw UsageError("--title: the text is not UTF-8");
  const std::string title = tocp437(o.title);
  if (title.size() > static_cast<std::size_t>(titleFits))
    throw UsageError("--title: " + quoted(o.title) + " has " + std::to_string(title.size()) + " characters; the menu frame holds " +
                     std::to_string(titleFits));
  return title;
}

// The timetables, then menu.dat, all or nothing; the names of the files
// left as they were.
std::vector<std::string> writemenu(const std::string& folder, const std::string& title, const Import& im, const std::vector<Job>& jobs) {
  FolderWriter w(folder, true);
  std::vector<MenuLine> entries;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const Job& j = jobs[i];
    w.add(j.name, timetablefile(im.headingof(j.pair), j.rows));
    entries.push_back({j.description, j.name, static_cast<char>('a' + i)});
  }
  w.add("menu.dat", menufile(title, entries));
  // A download is kept, with its validators, together with the files: the
  // copy first, so that validators never stand beside an older copy.
  const std::string keep = keptfolder(folder);
  if (w.locked()) cleanleftovers(keep);
  std::optional<FolderWriter> kept;
  const LocalFeed& feed = im.source.local;
  if (!feed.tokeep().empty()) {
    kept.emplace(keep, true, false);
    kept->addcopy(keptZip, feed.tokeep());
    kept->add(keptValidators, feed.validators());
    kept->place();
  }
  w.commit();
  if (kept) kept->finish();
  return w.unchanged();
}

int menucommand(const Options& o, std::ostream& err) {
  if (o.args.size() < 4 || o.args.size() % 2 != 0) throw UsageError("menu needs FEED DIR and pairs of FROM TO");
  const std::string title = menutitle(o);
  const Import im(o, err);
  MenuPlan plan;
  for (std::size_t p = 0; p < im.pairs.size(); ++p) {
    const PairRows rows(im, p);
    if (rows.size() == 0) return notrain(err, im, p);
    tellpair(err, im, p, rows);
    plan.add(err, im, p, rows);
  }
  plan.describe(im);
  const std::vector<Job>& jobs = plan.jobs;
  if (jobs.size() > static_cast<std::size_t>(menuRows))
    throw UsageError("the menu would need " + std::to_string(jobs.size()) + " entries, and it holds " +
                     std::to_string(menuRows) + " (split pairs: " + plan.took() + ")");
  const std::vector<std::string> unchanged = writemenu(o.args[1], title, im, jobs);
  for (const Job& j : jobs)
    if (!j.allShown) tellhidden(err, o.args[1] + "/" + j.name, j.rows, vehicleof(im.timetables.pairtrips(j.pair)));
  tellwritten(err, o.args[1], jobs.size(), unchanged);
  return 0;
}

}  // namespace

OutputBuffer::OutputBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }

bool OutputBuffer::drain() {
  const char* p = pbase();
  while (p < pptr() && error_ == 0) {
    const ssize_t w = ::write(fd_, p, static_cast<std::size_t>(pptr() - p));
    if (w > 0) p += w;
    else if (w == 0) error_ = ENOSPC;
    else if (errno != EINTR) error_ = errno;
  }
  setp(buffer_, buffer_ + sizeof buffer_);
  return error_ == 0;
}

OutputBuffer::int_type OutputBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
  return traits_type::not_eof(c);
}

int OutputBuffer::sync() { return drain() ? 0 : -1; }

const char* gtfsusage() {
  return "usage: quaywise-gtfs stops FEED [WORDS...]\n"
         "       quaywise-gtfs timetable FEED FROM TO [-o FILE] [--date D] [--weekday D] [--weekend D] [--nearest]\n"
         "       quaywise-gtfs menu FEED DIR --title TEXT FROM TO [FROM TO ...] [--date D] [--weekday D] [--weekend D]\n"
         "                     [--nearest]\n"
         "       quaywise-gtfs --help | --version\n"
         "\n"
         "Turns a GTFS feed (a zip, a folder of its .txt files, or the http:// or\n"
         "https:// URL of a zip) into timetable files and a menu for quaywise. menu\n"
         "keeps a downloaded feed in DIR/.quaywise-gtfs/ and downloads it again only\n"
         "when the server says it has changed.\n"
         "\n"
         "  stops      lists the stops whose names hold all the words (any case), after\n"
         "             a header line: id, name, station or platform, parent station,\n"
         "             platform code, the routes that call there, where trips leaving\n"
         "             it go (the most common first)\n"
         "  timetable  writes the trains from FROM to TO as one timetable file, to\n"
         "             standard output or to -o FILE\n"
         "  menu       writes DIR/menu.dat with the title and one timetable file per\n"
         "             pair (more when a pair has more than 200 trains)\n"
         "\n"
         "FROM and TO are stop ids or stop names (exact, any case); a station stands\n"
         "for all its platforms. Weekday rows are the trains of one Wednesday, weekend\n"
         "rows those of one Saturday, the first on or after --date (default today);\n"
         "--weekday and --weekend choose the dates (YYYY-MM-DD) themselves; --nearest\n"
         "takes the first Monday to Friday and the first Saturday or Sunday on or after\n"
         "--date instead. Dates the feed does not cover write nothing.\n"
         "\n"
         "Exit status: 0 written, 1 the feed cannot be read or nothing can be written,\n"
         "2 the command line is wrong.\n";
}

namespace {

int runonce(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  try {
    const Options o = parse(argc, argv);
    if (o.command == "--help" || o.command == "--version") {
      if (o.command == "--help") out << gtfsusage();
      else out << versionof("quaywise-gtfs") << "\n";
      try {
        flushout(out);
      } catch (const FeedError& e) {
        tell(err, e.what());
        return 2;
      }
      return 0;
    }
    for (const std::string& a : o.args)
      if (badutf8(a) != std::string::npos) throw UsageError(quoted(a) + " is not UTF-8");
    judge(o);
    if (o.command == "stops") return stopscommand(o, out);
    if (o.command == "timetable") return timetablecommand(o, out, err);
    if (o.command == "menu") return menucommand(o, err);
    if (o.command.empty()) throw UsageError("no command given");
    throw UsageError("unknown command " + o.command);
  } catch (const UsageError& e) {
    tell(err, e.what());
    err << "Try 'quaywise-gtfs --help'.\n";
    return 2;
  } catch (const FeedError& e) {
    tell(err, e.what());
    return 1;
  } catch (const std::bad_alloc&) {
    tell(err, "out of memory");
    return 1;
  } catch (const Interrupted&) {
    return 1;
  }
}

}  // namespace

int runcommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  // No message line reaches the terminal with a control in it.
  ShownLines shown(err);
  std::ostream messages(&shown);
  const int status = runonce(argc, argv, out, messages);
  shown.finish();
  // A signal held while a folder changed ends the program once everything
  // has been put back (or finished) and closed.
  if (const int sig = signalheld(); sig != 0) endbysignal(sig);
  return status;
}

}  // namespace quaywise::gtfs
