#include "gtfs/cli/commands.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>

#include "version/version.h"
#include "text/printable.h"
#include "gtfs/cli/options.h"
#include "gtfs/cli/outputbuffer.h"
#include "gtfs/cli/tell.h"
#include "gtfs/live/livetimes.h"
#include "gtfs/names/text.h"
#include "gtfs/plan/files.h"
#include "gtfs/plan/menufolder.h"
#include "gtfs/plan/menuplan.h"
#include "gtfs/plan/writer.h"
#include "gtfs/read/feed.h"
#include "gtfs/read/fetch.h"
#include "gtfs/read/fields.h"
#include "gtfs/read/message.h"
#include "gtfs/read/usageerror.h"
#include "gtfs/read/zones.h"
#include "gtfs/schedule/days.h"
#include "gtfs/schedule/timetables.h"
#include "gtfs/schedule/vehicles.h"
#include "timetable/listing.h"

namespace quaywise::gtfs {

namespace {

// "Wednesday 2026-12-23".
std::string dayanddate(Day d) { return std::string(dayname(d)) + " " + isodate(d); }

// How the other days of the chosen day's week differ from it.
std::string tellotherdays(const Timetables& t, std::size_t pair, Day chosen, const std::vector<Row>& chosenRows,
                      bool weekend) {
  const Vehicle v = vehicleof(t, pair);
  std::string same, out;
  for (const OtherDay& d : otherdays(t, pair, chosen, chosenRows, weekend)) {
    if (d.same()) {
      same += std::string(same.empty() ? "" : ", ") + dayname(d.day);
      continue;
    }
    out += "; " + dayanddate(d.day) + ":";
    if (d.missing != 0) out += " " + count(d.missing, v) + " missing";
    if (d.added != 0) out += std::string(d.missing == 0 ? "" : ",") + " " + count(d.added, v) + " added";
  }
  if (!same.empty()) out += "; " + same + " the same";
  return out;
}

// A trip left out of a pair's trains, as its message tells it.
std::string leftout(const LeftOut& l) {
  const std::string trip = "the trip " + quotedid(l.trip) + " is left out: ";
  switch (l.why) {
    case LeftOut::Why::noTime:
      return trip + "stop_times.txt line " + std::to_string(l.line) + " gives it no time at " + oneline(l.at);
    case LeftOut::Why::earlier:
      return trip + "its time at " + oneline(l.at) + " (stop_times.txt line " + std::to_string(l.line) +
             ") is earlier than its time at " + oneline(l.from) + " (line " + std::to_string(l.fromLine) + ")";
    case LeftOut::Why::noFirstTime:
      break;
  }
  return trip + "its first stop time (stop_times.txt line " + std::to_string(l.line) +
         ") has no time to run its frequencies from";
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
      m += "\n  " + oneline(stop.id) + "  " + oneline(stop.name) + " (" + stopkind(stop);
      if (!stop.parent.empty()) m += ", in station " + oneline(stop.parent);
      const std::string routes = joined(uses[k++].routes, " ", 0);
      m += routes.empty() ? std::string(", no routes") : ", routes " + routes;
      m += ")";
    }
  }
  return m;
}

// The limits of a download: --max-download, and for tests the slowest
// transfer and the longest download from QUAYWISE_GTFS_TEST_LIMITS
// ("BYTES SECONDS TOTAL": slower than BYTES a second for SECONDS, or
// longer than TOTAL seconds in all, fails).
FetchLimits fetchlimits(const Options& o) {
  FetchLimits limits;
  if (o.maxDownload != 0) limits.maxBytes = o.maxDownload;
  if (const char* test = std::getenv("QUAYWISE_GTFS_TEST_LIMITS"); test != nullptr) {
    std::istringstream in(test);
    long bytes = 0, seconds = 0, total = 0;
    if (in >> bytes >> seconds >> total && bytes > 0 && seconds > 0 && total > 0) {
      limits.slowBytes = bytes;
      limits.slowSeconds = seconds;
      limits.totalSeconds = total;
    }
  }
  return limits;
}

int stopscommand(const Options& o, std::ostream& out) {
  if (o.args.empty()) throw UsageError("stops needs a FEED");
  const LocalFeed local(o.args[0], fetchlimits(o));
  Feed feed(local.path(), local.shown());
  const FeedStops t(feed);
  const std::vector<std::string> words(o.args.begin() + 1, o.args.end());
  const std::vector<int> found = t.places.search(words);
  const std::vector<StopUse> uses = t.uses(found);
  const std::string zone = readfeedzone(feed);
  out << "stop_id\tname\ttype\tparent\tplatform\troutes\ttowards" << (zone.empty() ? "" : "\ttime zone " + plain(zone))
      << "\n";
  for (std::size_t k = 0; k < found.size(); ++k) {
    const Stop& s = t.stops[found[k]];
    out << plain(s.id) << '\t' << plain(s.name) << '\t' << stopkind(s) << '\t' << plain(s.parent) << '\t'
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
  if (unchanged.empty()) {
    tell(err, "wrote " + what);
    return;
  }
  std::string names;
  for (const std::string& n : unchanged) names += (names.empty() ? "" : ", ") + n;
  const std::size_t files = timetables + 1;
  tell(err, "wrote " + std::to_string(files - unchanged.size()) + " of the " + std::to_string(files) + " files, " + what +
                " (" + std::to_string(unchanged.size()) + " unchanged, left as " +
                (unchanged.size() == 1 ? "it was: " : "they were: ") + names + ")");
}

// FEED as read: a path, or a URL downloaded (asked for again with what is
// kept in keepIn, when that names a folder, unless afresh). What the
// download did is told.
struct OpenFeed {
  std::unique_ptr<LocalFeed> fetched;
  LocalFeed& local;
  Feed feed;

  OpenFeed(const std::string& name, const std::string& keepIn, std::ostream& err, const FetchLimits& limits,
           bool afresh, bool& readkept)
      : OpenFeed(std::make_unique<LocalFeed>(name, keepIn, limits, afresh), err, readkept) {}
  // A feed asked for already.
  OpenFeed(std::unique_ptr<LocalFeed> asked, std::ostream& err, bool& readkept)
      : fetched(std::move(asked)), local(*fetched), feed(warned(err, readkept), local.shown()) {
    if (!local.note().empty()) tell(err, local.note());
  }
  // What was wrong with the kept state told; the path to read.
  const std::string& warned(std::ostream& err, bool& readkept) const {
    for (const std::string& w : local.warnings()) tell(err, w);
    readkept = local.readkept();
    return local.path();
  }
};

// What timetable (FEED FROM TO) and menu (FEED DIR FROM TO ...) start
// from: the dates and the folder to write judged, the feed (menu keeps a
// download in DIR), the pairs and their trains, the feed's notes told.
struct Import {
  ChosenDays dates;
  OpenFeed source;
  FeedStops stops;
  std::vector<Pair> pairs;
  Timetables timetables;

  // With asked, the feed as asked for already (menu's, with DIR).
  Import(const Options& o, std::ostream& err, const FetchLimits& limits, bool afresh, bool& readkept,
         std::unique_ptr<LocalFeed> asked)
      : dates(judgetarget(o)),
        source(asked ? OpenFeed(std::move(asked), err, readkept)
                     : OpenFeed(o.args[0], o.command == "menu" ? o.args[1] : std::string(), err, limits, afresh,
                                readkept)),
        stops(source.feed),
        pairs(places(stops, o.args, o.command == "menu" ? 2 : 1)),
        timetables(stops.stops, readtables(source.feed, stops.stops, pairstops(stops.stops, pairs), false), pairs,
                   dates.weekday, dates.weekend) {
    for (const LeftOut& l : timetables.leftout()) tell(err, leftout(l));
    if (o.nearest)
      tell(err, "the nearest days taken: weekdays as on " + dayanddate(dates.weekday) + ", weekends as on " +
                    dayanddate(dates.weekend));
    judgecoverage(err);
    judgezone(err);
  }
  // The viewer shows the times as they are written, on its own clock: a
  // machine in another zone than the feed's counts every train wrong.
  void judgezone(std::ostream& err) const {
    const std::string name = readfeedzone(source.feed);
    if (name.empty()) return;
    const Zone here = localzone();
    if (samezone(namedzone(name), here)) return;
    tell(err, "the feed's times are in the time zone " + name + ", and this machine's programs run in " + here.name +
                  ": the viewer would count every train wrong; set its zone to the feed's, with "
                  "Environment=TZ=" + name + " in quaywise.service (TZ=" + name + " for a viewer started by hand)");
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
  static ChosenDays judgetarget(const Options& o) {
    const Day from = o.date.empty() ? localtoday() : parsedate(o.date, "--date");
    const ChosenDays dates = choosedays(from, o.weekdayDate, o.weekendDate, o.nearest);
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

// The import of the command line's feed. A copy kept in DIR that the
// server said is current but that does not import is downloaded afresh,
// once, in what is left of the time a download is given.
std::unique_ptr<Import> importfeed(const Options& o, std::ostream& err, std::unique_ptr<LocalFeed> asked = nullptr) {
  const auto start = std::chrono::steady_clock::now();
  FetchLimits limits = fetchlimits(o);
  bool readkept = false;
  try {
    return std::make_unique<Import>(o, err, limits, false, readkept, std::move(asked));
  } catch (const FeedError& e) {
    if (!readkept) throw;
    tell(err, "the copy kept in " + keptfolder(o.args[1]) + "/ does not import (" + e.what() +
                  "): it is downloaded afresh");
  }
  const auto spent = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  limits.totalSeconds = std::max<long>(1, limits.totalSeconds - static_cast<long>(spent.count()));
  return std::make_unique<Import>(o, err, limits, true, readkept, nullptr);
}

// Nothing to write for a pair, and what stood in the way: status 1.
int notrain(std::ostream& err, const Import& im, std::size_t p) {
  const PairTrips& t = im.timetables.pairtrips(p);
  const Vehicle v = vehicleof(im.timetables, p);
  const std::string from = oneline(im.pairs[p].first.name), to = oneline(im.pairs[p].second.name);
  std::string why;
  auto add = [&why](const std::string& s) { why += (why.empty() ? "" : "; ") + s; };
  auto trips = [](int n) { return std::to_string(n) + (n == 1 ? " trip calls" : " trips call"); };
  if (t.noPickup != 0) add(trips(t.noPickup) + " at " + from + " and later at " + to + " but let no one on at " + from);
  if (t.noDropoff != 0) add(trips(t.noDropoff) + " at " + from + " and later at " + to + " but let no one off at " + to);
  if (t.reversed != 0) add(trips(t.reversed) + " at both only in the other order, " + to + " before " + from);
  if (why.empty()) why = "no trip calls at both";
  tell(err, std::string("no ") + v.one + " runs from " + im.label(p) + " on " + dayanddate(im.dates.weekday) + " or " +
                dayanddate(im.dates.weekend) + ": " + why + ": nothing written");
  return 1;
}

// A pair that trips of the feed serve, with no train on either chosen date:
// its timetable is written without trains.
void tellnoservice(std::ostream& err, const Import& im, std::size_t p) {
  tell(err, std::string("no ") + vehicleof(im.timetables, p).one + " runs from " + im.label(p) + " on " +
                dayanddate(im.dates.weekday) + " or " + dayanddate(im.dates.weekend) +
                " (its services run on other dates): its timetable is written without trains");
}

// The chosen days' trains of a pair, and how the other days differ.
void tellpair(std::ostream& err, const Import& im, std::size_t p, const PairRows& rows) {
  const std::string label = im.label(p);
  const Vehicle v = vehicleof(im.timetables, p);
  tell(err, label + ": weekdays as on " + dayanddate(im.dates.weekday) + ", " + count(rows.weekdays.size(), v) +
                tellotherdays(im.timetables, p, im.dates.weekday, rows.weekdays, false));
  tell(err, label + ": weekends as on " + dayanddate(im.dates.weekend) + ", " + count(rows.weekend.size(), v) +
                tellotherdays(im.timetables, p, im.dates.weekend, rows.weekend, true));
}

// How a pair became more than one entry, when it did.
void tellplan(std::ostream& err, const Import& im, std::size_t p, const PairPlan& plan) {
  if (plan.how == PairPlan::How::one) return;
  const Vehicle v = vehicleof(im.timetables, p);
  const std::string file = " a timetable file holds,";
  if (plan.how == PairPlan::How::byRoute)
    tell(err, im.label(p) + ": " + count(plan.trains, v) +
                  (plan.fits ? ", more than the viewer lists of one hour,"
                             : ", more than the " + std::to_string(trainsPerFile) + file) +
                  " split by route into " + std::to_string(plan.entries) + " entries");
  else
    tell(err, im.label(p) + ": " + count(plan.trains, v) + ", more than the " + std::to_string(trainsPerFile) + file +
                  " split into " + std::to_string(plan.entries) + " entries");
}

// How long ago, in seconds or minutes.
std::string agetext(long seconds) {
  if (seconds < 120) return std::to_string(seconds) + " seconds";
  return std::to_string(seconds / 60) + " minutes";
}

// The live times of this moment (--realtime) laid on today's rows of the
// files: 0, or 3 when the feed cannot be used, the rows then as the
// timetable has them; note tells which, in one line.
int laylive(const Options& o, const Import& im, const std::vector<std::vector<Row>*>& files, std::string& note) {
  const std::time_t now = livenow();
  const Day today = localday(now);
  try {
    // The one download of the live feed.
    FetchLimits limits = fetchlimits(o);
    limits.maxBytes = std::min<std::uint64_t>(limits.maxBytes, liveFeedMost);
    const LocalFeed source(o.realtime, limits);
    const std::string& shown = source.shown();
    const std::string bytes = readlivefile(source.path(), shown);
    LiveRows live(im.timetables, im.stops.stops, today);
    const bool weekday = im.dates.weekday == today, weekend = im.dates.weekend == today;
    for (std::vector<Row>* rows : files)
      if (weekday || weekend) live.add(*rows, weekend);
    LiveHeader h;
    try {
      h = live.read(bytes);
    } catch (const FeedError& e) {
      throw FeedError(shown + ": " + e.what());
    }
    if (h.differential) throw FeedError(shown + ": a DIFFERENTIAL feed; only a FULL_DATASET one is read");
    if (!h.stamped) throw FeedError(shown + ": its header gives no timestamp, so how old it is cannot be told");
    const long age = h.timestamp > static_cast<std::uint64_t>(now) ? 0 : static_cast<long>(now - static_cast<std::time_t>(h.timestamp));
    if (age > o.realtimeMaxAge)
      throw FeedError(shown + ": the live feed is " + agetext(age) + " old, more than --realtime-max-age allows (" +
                      std::to_string(o.realtimeMaxAge) + " seconds)");
    const std::size_t changed = live.apply();
    if (!weekday && !weekend)
      note = shown + ": live times for none of the rows: today, " + dayanddate(today) + ", is neither chosen date";
    else
      note = shown + ": live times of " + dayanddate(today) + ": " + std::to_string(changed) + " of today's " +
             "rows" + " changed";
    return 0;
  } catch (const FeedError& e) {
    note = std::string(e.what()) + ": written without live times";
    return 3;
  }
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
  const std::unique_ptr<Import> imported = importfeed(o, err);
  const Import& im = *imported;
  const PairRows pair = im.timetables.chosenrows(0);
  if (pair.size() == 0 && im.timetables.pairtrips(0).served == 0) return notrain(err, im, 0);
  if (pair.size() > static_cast<std::size_t>(trainsPerFile)) {
    tell(err, count(pair.size(), vehicleof(im.timetables, 0)) + " run from " + im.label(0) + " (" +
                  std::to_string(pair.weekdays.size()) + " on weekdays, " + std::to_string(pair.weekend.size()) +
                  " at weekends), more than the " + std::to_string(trainsPerFile) +
                  " a timetable file holds: nothing written (the menu command splits them into several files)");
    return 1;
  }
  tellpair(err, im, 0, pair);
  if (pair.size() == 0) tellnoservice(err, im, 0);
  std::vector<Row> rows = pair.all();
  int status = 0;
  if (o.hasRealtime) {
    std::string note;
    status = laylive(o, im, {&rows}, note);
    tell(err, note);
  }
  writetimetable(o, timetablefile(im.headingof(0), rows), out, err, rows, vehicleof(im.timetables, 0));
  return status;
}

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

// A menu's import, planned: what its folder is written from.
struct MenuImport {
  std::unique_ptr<Import> im;
  MenuPlan plan;
  std::vector<std::string> headings;
  bool kept = false;  // its download is kept in the folder
};

// Reads the feed (as asked for already, when asked) and plans the menu,
// telling both; 0, or 1 when a pair has no train.
int importmenu(const Options& o, std::ostream& err, std::unique_ptr<LocalFeed> asked, MenuImport& m) {
  m.im = importfeed(o, err, std::move(asked));
  const Import& im = *m.im;
  // The pairs' rows up to the first that no trip of the feed serves; a
  // pair without service on the chosen dates alone has an entry of none.
  std::vector<PairRows> rows;
  for (std::size_t p = 0; p < im.pairs.size(); ++p) {
    rows.push_back(im.timetables.chosenrows(p));
    if (rows.back().size() == 0 && im.timetables.pairtrips(p).served == 0) break;
  }
  const bool none = rows.back().size() == 0 && im.timetables.pairtrips(rows.size() - 1).served == 0;
  if (none) rows.pop_back();
  m.plan = planmenu(im.timetables, im.pairs, rows);
  const MenuPlan& plan = m.plan;
  for (std::size_t p = 0; p < rows.size(); ++p) {
    tellpair(err, im, p, rows[p]);
    if (rows[p].size() == 0) tellnoservice(err, im, p);
    tellplan(err, im, p, plan.pairs[p]);
  }
  if (none) return notrain(err, im, rows.size());
  const std::vector<Entry>& entries = plan.entries;
  if (entries.size() > static_cast<std::size_t>(menuRows)) {
    // Which pairs took more than one entry, and how many.
    std::string took;
    for (std::size_t p = 0; p < plan.pairs.size(); ++p)
      if (plan.pairs[p].entries > 1)
        took += (took.empty() ? "" : ", ") + oneline(im.label(p)) + " " + std::to_string(plan.pairs[p].entries);
    throw UsageError("the menu would need " + std::to_string(entries.size()) + " entries, and it holds " +
                     std::to_string(menuRows) + " (split pairs: " + took + ")");
  }
  for (std::size_t p = 0; p < im.pairs.size(); ++p) m.headings.push_back(im.headingof(p));
  return 0;
}

// Writes the folder from the plan, with the live times of this moment when
// asked: 0, or 3 when they could not be used. Quiet (the loop's later
// passes), the live times are told when they say other than last time, and
// the folder only when a file changed.
int writemenupass(const Options& o, const std::string& title, MenuImport& m, std::ostream& err, std::string& last,
                  bool quiet) {
  std::vector<Entry> entries = m.plan.entries;
  int status = 0;
  if (o.hasRealtime) {
    std::vector<std::vector<Row>*> files;
    for (Entry& e : entries) files.push_back(&e.rows);
    std::string note;
    status = laylive(o, *m.im, files, note);
    if (!quiet || note != last) tell(err, note);
    last = note;
  }
  // The download is kept once, with the first files written from it.
  static const LocalFeed nothing{std::string()};
  const MenuWritten written = writemenu(o.args[1], title, m.headings, entries, m.kept ? nothing : m.im->source.local);
  m.kept = true;
  for (const std::string& w : written.warnings) tell(err, w);
  if (quiet && written.unchanged.size() == entries.size() + 1) return status;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (!entries[i].allShown)
      tellhidden(err, o.args[1] + "/" + written.names[i], entries[i].rows,
                 vehicleof(m.im->timetables, entries[i].pair));
  tellwritten(err, o.args[1], entries.size(), written.unchanged);
  return status;
}

// What tells that a feed's file has changed: its inode, size and time.
std::string filestate(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::string();
  return std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

// --every: the live times laid every so many seconds, the feed asked for
// again (as kept) every hour and at the first pass of a new day, until a
// signal ends it. A feed that cannot be read again leaves the last import.
[[noreturn]] void menuloop(const Options& o, const std::string& title, MenuImport& m, std::ostream& err,
                           std::string note) {
  bool quiet = true;
  std::time_t asked = livenow();
  Day day = localday(asked);
  std::string state = isurl(o.args[0]) ? std::string() : filestate(o.args[0]);
  timespec next{};
  ::clock_gettime(CLOCK_MONOTONIC, &next);
  for (;;) {
    next.tv_sec += o.every;
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
    }
    const std::time_t now = livenow();
    const bool newday = localday(now) != day;
    if (newday || now - asked >= 3600) {
      asked = now;
      day = localday(now);
      try {
        auto local = std::make_unique<LocalFeed>(o.args[0], o.args[1], fetchlimits(o));
        const std::string nowState = isurl(o.args[0]) ? std::string() : filestate(o.args[0]);
        if (newday || !local->tokeep().empty() || nowState != state) {
          MenuImport fresh;
          if (importmenu(o, err, std::move(local), fresh) == 0) {
            m = std::move(fresh);
            state = nowState;
            quiet = false;
          } else {
            tell(err, "the timetables of the last import stay");
          }
        }
      } catch (const std::runtime_error& e) {
        tell(err, std::string(e.what()) + ": the timetables of the last import stay");
      }
    }
    writemenupass(o, title, m, err, note, quiet);
    quiet = true;
  }
}

int menucommand(const Options& o, std::ostream& err) {
  if (o.args.size() < 4 || o.args.size() % 2 != 0) throw UsageError("menu needs FEED DIR and pairs of FROM TO");
  const std::string title = menutitle(o);
  MenuImport m;
  if (const int status = importmenu(o, err, nullptr, m); status != 0) return status;
  std::string note;
  const int status = writemenupass(o, title, m, err, note, false);
  if (o.every == 0) return status;
  menuloop(o, title, m, err, note);
}

}  // namespace

const char* gtfsusage() {
  return "usage: quaywise-gtfs stops FEED [WORDS...]\n"
         "       quaywise-gtfs timetable FEED FROM TO [-o FILE] [--date D] [--weekday D] [--weekend D] [--nearest]\n"
         "                     [--realtime URL [--realtime-max-age SECONDS]]\n"
         "       quaywise-gtfs menu FEED DIR --title TEXT FROM TO [FROM TO ...] [--date D] [--weekday D] [--weekend D]\n"
         "                     [--nearest] [--pairs FILE] [--realtime URL [--realtime-max-age SECONDS]\n"
         "                     [--every SECONDS]]\n"
         "       quaywise-gtfs --help | --version\n"
         "\n"
         "Turns a GTFS feed (a zip, a folder of its .txt files, or the http:// or\n"
         "https:// URL of a zip) into timetable files and a menu for quaywise. menu\n"
         "keeps a downloaded feed in DIR/.quaywise-gtfs/ and downloads it again only\n"
         "when the server says it has changed. --max-download BYTES bounds a download\n"
         "(default 2 GiB); one slower than 1 KB/s for a minute, or longer than 30\n"
         "minutes, fails.\n"
         "\n"
         "  stops      lists the stops whose names hold all the words (any case), after\n"
         "             a header line: id, name, station, platform or stop, parent\n"
         "             station, platform code, the routes that call there, where trips\n"
         "             leaving it go (the most common first)\n"
         "  timetable  writes the trains from FROM to TO as one timetable file, to\n"
         "             standard output or to -o FILE\n"
         "  menu       writes DIR/menu.dat with the title and one timetable file per\n"
         "             pair (more when a pair has more than 200 trains); --pairs FILE\n"
         "             reads more pairs from FILE, one a line, a tab between FROM and TO\n"
         "\n"
         "FROM and TO are stop ids or stop names (exact, any case); a station stands\n"
         "for all its platforms. Weekday rows are the trains of one Wednesday, weekend\n"
         "rows those of one Saturday, the first on or after --date (default today);\n"
         "--weekday and --weekend choose the dates (YYYY-MM-DD) themselves; --nearest\n"
         "takes the first Monday to Friday and the first Saturday or Sunday on or after\n"
         "--date instead. Dates the feed does not cover write nothing.\n"
         "\n"
         "--realtime lays a GTFS-Realtime TripUpdates feed (a URL or a file) on today's\n"
         "rows; one older than --realtime-max-age (600 seconds) is not used. --every\n"
         "keeps menu running, laying it anew every SECONDS (15 to 3600).\n"
         "\n"
         "Exit status: 0 written, 1 the feed cannot be read or nothing can be written,\n"
         "2 the command line is wrong, 3 written without live times.\n";
}

namespace {

// The run's last message, where standard error still takes one.
void last(std::ostream& err, const std::string& message) {
  try {
    tell(err, message);
  } catch (const FeedError&) {
  }
}

int runonce(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  try {
    Options o = parse(argc, argv);
    if (o.command == "--help" || o.command == "--version") {
      if (o.command == "--help") out << gtfsusage();
      else out << versionof("quaywise-gtfs") << "\n";
      try {
        flushout(out);
      } catch (const FeedError& e) {
        last(err, e.what());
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
    last(err, e.what());
    err << "Try 'quaywise-gtfs --help'.\n";
    return 2;
  } catch (const FeedError& e) {
    last(err, e.what());
    return 1;
  } catch (const std::bad_alloc&) {
    last(err, "out of memory");
    return 1;
  } catch (const Interrupted&) {
    return 1;
  }
}

}  // namespace

int runcommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  const RunSignals signals;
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
