/*
 * Turns what a user typed into indexes of stops, trying a stop_id first and then an exact match of
 * folded names. place passes name matches through stationof, which must agree on one parent, and
 * station then gathers that parent's stops. Text that matches nothing goes to unknown, which
 * searches for names holding its words and throws with them. foldnames must run before folded_ is
 * read, since entry i there belongs to stop i.
 */
#include "gtfs/places.h"

#include <algorithm>

#include "gtfs/fields.h"
#include "gtfs/text.h"
#include "gtfs/usageerror.h"

namespace quaywise::gtfs {

namespace {

// Candidates for a message, one a line, at most 20.
std::string describe(const Stops& stops, const std::vector<int>& which) {
  std::string out;
  std::size_t shown = 0;
  for (const int i : which) {
    if (++shown > 20) {
      out += "\n  and " + std::to_string(which.size() - 20) + " more";
      break;
    }
    const Stop& s = stops[i];
    out += "\n  " + oneline(s.id) + "  " + oneline(s.name) + " (" + (s.type == 1 ? "station" : "platform");
    if (!s.parent.empty()) out += ", in station " + oneline(s.parent);
    if (!s.platform.empty()) out += ", platform " + oneline(s.platform);
    out += ")";
  }
  return out;
}

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string w;
  for (const char c : text) {
    if (c == ' ') {
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w.push_back(c);
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

}  // namespace

void PlaceFinder::foldnames() const {
  // Equal sizes are taken to mean that the names are already folded, so a stop renamed later would
  // not be noticed.
  if (folded_.size() == stops_.size()) return;
  folded_.clear();
  for (const Stop& s : stops_.list) folded_.push_back(foldname(s.name));
}

std::vector<int> PlaceFinder::search(const std::vector<std::string>& words) const {
  foldnames();
  std::vector<std::string> folded;
  for (const std::string& w : words) folded.push_back(foldname(w));
  std::vector<int> found;
  for (std::size_t i = 0; i < stops_.size(); ++i) {
    const std::string& name = folded_[i];
    bool all = true;
    // A word may match inside a longer one, so "park" finds "Parkway"; with no words every stop
    // matches.
    for (const std::string& w : folded) all = all && name.find(w) != std::string::npos;
    if (all) found.push_back(static_cast<int>(i));
  }
  return found;
}

// Stations and stops of that name; entrances and the like are never places.
std::vector<int> PlaceFinder::byname(const std::string& folded) const {
  foldnames();
  std::vector<int> matches;
  for (std::size_t i = 0; i < stops_.size(); ++i)
    if (stops_.list[i].type <= 1 && folded_[i] == folded) matches.push_back(static_cast<int>(i));
  return matches;
}

Place PlaceFinder::station(int s) const {
  Place p;
  p.name = stops_[s].name;
  p.stops.push_back(s);
  // Any stop naming this one as parent is taken, whatever its type; the index test keeps a station
  // that names itself from being listed twice.
  if (stops_[s].type == 1)
    for (std::size_t i = 0; i < stops_.size(); ++i)
      if (stops_.list[i].parent == stops_[s].id && static_cast<int>(i) != s) p.stops.push_back(static_cast<int>(i));
  return p;
}

int PlaceFinder::stationof(int s) const {
  const Stop& st = stops_[s];
  if (st.type == 1 || st.parent.empty()) return s;
  // A parent id that no stop has leaves the stop standing for itself.
  const int parent = stops_.index.find(st.parent);
  return parent >= 0 ? parent : s;
}

void PlaceFinder::unknown(std::string_view wanted) const {
  const std::vector<std::string> w = words(wanted);
  // Without words search would return every stop, so blank input lists none.
  const std::vector<int> near = w.empty() ? std::vector<int>() : search(w);
  std::string m = "no stop has the id or the name " + quoted(wanted);
  if (!near.empty()) m += "; stops whose names hold those words:" + describe(stops_, near);
  throw UsageError(m);
}

Place PlaceFinder::place(const std::string& what) const {
  const std::string_view wanted = trim(what);
  const int byId = stops_.index.find(wanted);
  if (byId >= 0) return station(byId);
  const std::vector<int> matches = byname(foldname(wanted));
  if (matches.empty()) unknown(wanted);
  // Matches must meet in one parent: a station and its two platforms, all named alike, give the
  // same index here and pass.
  const int first = stationof(matches.front());
  for (const int m : matches)
    if (stationof(m) != first)
      throw UsageError("several stops are named " + quoted(wanted) +
                       " and they share no parent station; name one by its stop_id:" + describe(stops_, matches));
  if (matches.size() == 1 && first != matches.front()) {
    // One platform of a station, named on its own.
    Place p;
    p.name = stops_[matches.front()].name;
    p.stops.push_back(matches.front());
    return p;
  }
  Place p = station(first);
  // station adds children only for type 1, so here it returned the parent alone: with matches 4
  // and 7 under parent 2, the place becomes 2, 4, 7.
  if (stops_[first].type != 1) {
    // Stops of that name under a parent that is not marked a station.
    for (const int m : matches)
      if (std::find(p.stops.begin(), p.stops.end(), m) == p.stops.end()) p.stops.push_back(m);
  }
  return p;
}

}  // namespace quaywise::gtfs
