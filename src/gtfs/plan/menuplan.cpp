#include "gtfs/plan/menuplan.h"

#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "gtfs/names/text.h"
#include "gtfs/plan/entries.h"
#include "gtfs/plan/files.h"
#include "timetable/listing.h"

namespace quaywise::gtfs {

std::string hhmm(int seconds) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d:%02d", seconds / 3600 % 100, seconds / 60 % 60);
  return b;
}

namespace {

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

bool crowded(const std::vector<Row>& rows) {
  std::vector<TrainLine> lines;
  for (const Row& r : rows) lines.push_back(trainfields(r));
  return !crowdedout(lines).empty();
}

// Rows of a pair that make one entry: what part of its trains they are.
struct Part {
  std::vector<Row> rows;
  std::string label, shortLabel;
  std::string stem;  // of its file's name
};
using Parts = std::vector<Part>;

// The trains of parts the viewer never lists.
std::size_t hidden(const Parts& parts) {
  std::size_t n = 0;
  for (const Part& part : parts) {
    std::vector<TrainLine> lines;
    for (const Row& r : part.rows) lines.push_back(trainfields(r));
    n += crowdedout(lines).size();
  }
  return n;
}

// The plan as it is made, pair by pair.
class Planner {
 public:
  explicit Planner(const Timetables& t) : t_(t) {}

  // A pair's entries, the fewest that list every train: one; when the
  // viewer would never list some of its trains (more than 14 in an hour of
  // one day type), one per route; when they do not fit one file, its
  // weekdays and its weekends, a day type that does not fit one file or
  // that crowds an hour by route, and what still does not fit by the time
  // of day. Split by route first where that makes fewer entries.
  PairPlan add(std::size_t p, const Pair& pair, const PairRows& rows) {
    const std::string from = tocp437(pair.first.name), to = tocp437(pair.second.name);
    std::string stem = slug(from) + slug(to);
    if (stem.empty()) stem = "line";
    PairPlan plan;
    plan.trains = rows.size();
    plan.fits = rows.size() <= static_cast<std::size_t>(trainsPerFile);
    const std::size_t before = entries.size();
    const bool routes = byroute(rows).size() > 1;
    if (plan.fits && !crowded(rows.all())) {
      entries.push_back({p, "", rows.all(), name(stem), "", "", true});
    } else if (plan.fits) {
      if (routes) plan.how = PairPlan::How::byRoute;
      addparts(p, routes ? routesfirst(rows, stem) : Parts{{rows.all(), "", "", stem}});
    } else {
      const Parts days = daytypesfirst(rows, stem);
      const Parts byRoute = routes ? routesfirst(rows, stem) : Parts{};
      const bool routesWin = routes && std::make_pair(hidden(byRoute), byRoute.size()) <
                                           std::make_pair(hidden(days), days.size());
      plan.how = routesWin ? PairPlan::How::byRoute : PairPlan::How::split;
      addparts(p, routesWin ? byRoute : days);
    }
    plan.entries = entries.size() - before;
    return plan;
  }

  // Each entry's description: no two alike.
  void describe(const std::vector<Pair>& pairs) {
    std::set<std::string> taken;
    for (Entry& j : entries) {
      const std::string from = tocp437(pairs[j.pair].first.name), to = tocp437(pairs[j.pair].second.name);
      const auto room = static_cast<std::size_t>(descriptionText);
      j.description = describepair(from, to, j.label, j.shortLabel, room);
      for (int k = 2; taken.count(j.description) != 0; ++k)
        j.description = describepair(from, to, j.label + " " + std::to_string(k), j.shortLabel + " " + std::to_string(k), room);
      taken.insert(j.description);
    }
  }

  std::vector<Entry> entries;

 private:
  // The rows by the routes' names (short, else long), in the order of names.
  std::map<std::string, PairRows> byroute(const PairRows& rows) const {
    std::map<std::string, PairRows> out;
    for (const bool weekend : {false, true})
      for (const Row& r : weekend ? rows.weekend : rows.weekdays) {
        const Route& route = t_.routeof(*r.train);
        PairRows& part = out[route.shortName.empty() ? route.longName : route.shortName];
        (weekend ? part.weekend : part.weekdays).push_back(r);
      }
    return out;
  }
  // Weekdays, then weekends; a day type that does not fit one file, or of
  // which the viewer would never list some, by route; then by time of day.
  Parts daytypesfirst(const PairRows& rows, const std::string& stem) const {
    Parts out;
    for (const bool weekend : {false, true}) {
      const std::vector<Row>& day = weekend ? rows.weekend : rows.weekdays;
      const std::string kind = weekend ? ", weekends" : ", weekdays", shortKind = weekend ? " wknd" : " wkdy";
      const std::string dayStem = stem + (weekend ? "e" : "d");
      const bool whole = day.size() <= static_cast<std::size_t>(trainsPerFile) && !crowded(day);
      const auto routes = whole ? std::map<std::string, PairRows>() : byroute(weekend ? PairRows{{}, day} : PairRows{day, {}});
      if (routes.size() <= 1) {
        bytime(out, day, kind, shortKind, dayStem);
        continue;
      }
      for (const auto& [route, part] : routes) {
        const std::string r = tocp437(route);
        bytime(out, weekend ? part.weekend : part.weekdays, kind + ", route " + r, shortKind + " " + r, dayStem);
      }
    }
    return out;
  }
  // One part per route, each in one file or by day type and time of day.
  Parts routesfirst(const PairRows& rows, const std::string& stem) const {
    Parts out;
    for (const auto& [route, part] : byroute(rows)) {
      const std::string r = tocp437(route);
      if (part.size() <= static_cast<std::size_t>(trainsPerFile)) {
        out.push_back({part.all(), ", route " + r, " " + r, stem});
        continue;
      }
      bytime(out, part.weekdays, ", route " + r + ", weekdays", " " + r + " wkdy", stem + "d");
      bytime(out, part.weekend, ", route " + r + ", weekends", " " + r + " wknd", stem + "e");
    }
    return out;
  }
  // A day type's rows in files of at most 200 trains; their labels name
  // the first and last train each holds when there are more than one.
  static void bytime(Parts& out, const std::vector<Row>& rows, const std::string& kind, const std::string& shortKind,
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
      out.push_back({part, label, shortLabel, stem});
    }
  }
  void addparts(std::size_t p, const Parts& parts) {
    for (const Part& part : parts) entries.push_back({p, "", part.rows, name(part.stem), part.label, part.shortLabel});
  }
  // A file name not yet taken: stem.dat, stem2.dat, ...
  std::string name(const std::string& stem) {
    std::string n = stem + ".dat";
    for (int k = 2; names_.count(n) != 0; ++k) n = stem + std::to_string(k) + ".dat";
    names_.insert(n);
    return n;
  }

  const Timetables& t_;
  std::set<std::string> names_{"menu.dat"};
};

}  // namespace

MenuPlan planmenu(const Timetables& t, const std::vector<Pair>& pairs, const std::vector<PairRows>& rows) {
  Planner planner(t);
  MenuPlan plan;
  for (std::size_t p = 0; p < rows.size(); ++p) plan.pairs.push_back(planner.add(p, pairs[p], rows[p]));
  planner.describe(pairs);
  plan.entries = std::move(planner.entries);
  return plan;
}

}  // namespace quaywise::gtfs
