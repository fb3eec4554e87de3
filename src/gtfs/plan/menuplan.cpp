#include "gtfs/plan/menuplan.h"

#include <cstdio>
#include <map>
#include <set>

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

// The plan as it is made, pair by pair.
class Planner {
 public:
  explicit Planner(const Timetables& t) : t_(t) {}

  // A pair's entries: one; or, when its trains do not fit one file or the
  // viewer would never list some of them, one per route; and what does not
  // fit one file split into its weekdays and weekends and files of at most
  // 200 trains.
  PairPlan add(std::size_t p, const Pair& pair, const PairRows& rows) {
    const std::string from = tocp437(pair.first.name), to = tocp437(pair.second.name);
    std::string stem = slug(from) + slug(to);
    if (stem.empty()) stem = "line";
    PairPlan plan;
    plan.trains = rows.size();
    plan.fits = rows.size() <= static_cast<std::size_t>(trainsPerFile);
    const std::size_t before = entries.size();
    if (plan.fits && !crowded(rows.all())) {
      entries.push_back({p, "", rows.all(), name(stem), "", "", true});
    } else if (const auto routes = byroute(rows); routes.size() > 1) {
      plan.how = PairPlan::How::byRoute;
      for (const auto& [route, part] : routes) {
        const std::string r = tocp437(route);
        addpair(p, part, ", route " + r, " " + r, stem);
      }
    } else if (!plan.fits) {
      plan.how = PairPlan::How::split;
      addpair(p, rows, "", "", stem);
    } else {
      entries.push_back({p, "", rows.all(), name(stem), "", ""});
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
  // Rows of a pair in one entry, or in files by day type and time of day.
  void addpair(std::size_t p, const PairRows& rows, const std::string& label, const std::string& shortLabel,
               const std::string& stem) {
    if (rows.size() <= static_cast<std::size_t>(trainsPerFile)) {
      entries.push_back({p, "", rows.all(), name(stem), label, shortLabel});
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
      entries.push_back({p, "", part, name(stem), label, shortLabel});
    }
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
