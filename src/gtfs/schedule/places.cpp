#include "gtfs/schedule/places.h"

#include <algorithm>
#include <cmath>

#include "gtfs/read/fields.h"
#include "gtfs/names/text.h"
#include "gtfs/read/usageerror.h"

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
    out += "\n  " + oneline(s.id) + "  " + oneline(s.name) + " (" + stopkind(s);
    if (!s.parent.empty()) out += ", in station " + oneline(s.parent);
    if (!s.platform.empty()) out += ", platform " + oneline(s.platform);
    out += ")";
  }
  return out;
}

}  // namespace

void PlaceFinder::foldnames() const {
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
  if (stops_[s].type == 1)
    for (std::size_t i = 0; i < stops_.size(); ++i)
      if (stops_.list[i].parent == stops_[s].id && static_cast<int>(i) != s) p.stops.push_back(static_cast<int>(i));
  return p;
}

int PlaceFinder::stationof(int s) const {
  const Stop& st = stops_[s];
  if (st.type == 1 || st.parent.empty()) return s;
  const int parent = stops_.index.find(st.parent);
  return parent >= 0 ? parent : s;
}

namespace {

// The words of a folded name: runs of letters and digits (any byte of a
// letter beyond ASCII counts as one).
std::vector<std::string_view> namewords(std::string_view name) {
  std::vector<std::string_view> out;
  auto letter = [](unsigned char c) {
    return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  for (std::size_t i = 0; i < name.size();) {
    if (!letter(static_cast<unsigned char>(name[i]))) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < name.size() && letter(static_cast<unsigned char>(name[j]))) ++j;
    out.push_back(name.substr(i, j - i));
    i = j;
  }
  return out;
}

// How well a word of a name asked for matches a stop's name: 3 a word of
// it, 2 the start of one ("harb", "harbour"), 1 a word of it begins the
// word ("sq", "square") or the name holds it; 0 not at all.
int wordmatch(std::string_view word, std::string_view name, const std::vector<std::string_view>& stopWords) {
  int best = name.find(word) != std::string_view::npos ? 1 : 0;
  for (const std::string_view s : stopWords) {
    if (s == word) return 3;
    if (s.starts_with(word)) best = 2;
    else if (s.size() >= 2 && word.starts_with(s)) best = std::max(best, 1);
  }
  return best;
}

}  // namespace

void PlaceFinder::unknown(std::string_view wanted) const {
  foldnames();
  const std::string folded = foldname(wanted);
  const std::vector<std::string_view> w = namewords(folded);
  // Each stop by how many of the words it matches and how well.
  struct Near {
    std::size_t matched;
    int score;
    int stop;
  };
  std::vector<Near> near;
  std::size_t most = 0;
  for (std::size_t i = 0; i < stops_.size() && !w.empty(); ++i) {
    const std::vector<std::string_view> stopWords = namewords(folded_[i]);
    Near n{0, 0, static_cast<int>(i)};
    for (const std::string_view word : w)
      if (const int m = wordmatch(word, folded_[i], stopWords); m > 0) {
        ++n.matched;
        n.score += m;
      }
    if (n.matched == 0) continue;
    most = std::max(most, n.matched);
    near.push_back(n);
  }
  // Those that match every word, else those that match the most; the most
  // likely first.
  std::erase_if(near, [most](const Near& n) { return n.matched < most; });
  std::stable_sort(near.begin(), near.end(), [](const Near& a, const Near& b) { return a.score > b.score; });
  std::vector<int> which;
  for (const Near& n : near) which.push_back(n.stop);
  std::string m = "no stop has the id or the name " + quoted(wanted);
  if (!which.empty())
    m += std::string(most == w.size() ? "; stops whose names hold those words:" : "; stops whose names hold some of those words:") +
         describe(stops_, which);
  throw UsageError(m);
}

Place PlaceFinder::under(int first, const std::vector<int>& matches) const {
  if (matches.size() == 1 && first != matches.front()) {
    // One platform of a station, named on its own.
    Place p;
    p.name = stops_[matches.front()].name;
    p.stops.push_back(matches.front());
    return p;
  }
  Place p = station(first);
  if (stops_[first].type != 1) {
    // Stops of that name under a parent that is not marked a station.
    for (const int m : matches)
      if (std::find(p.stops.begin(), p.stops.end(), m) == p.stops.end()) p.stops.push_back(m);
  }
  return p;
}

namespace {

double metres(const Stop& a, const Stop& b) {
  constexpr double radius = 6371000, rad = 3.14159265358979323846 / 180;
  const double dlat = (b.lat - a.lat) * rad, dlon = (b.lon - a.lon) * rad;
  const double h = std::sin(dlat / 2) * std::sin(dlat / 2) +
                   std::cos(a.lat * rad) * std::cos(b.lat * rad) * std::sin(dlon / 2) * std::sin(dlon / 2);
  return 2 * radius * std::asin(std::min(1.0, std::sqrt(h)));
}

}  // namespace

std::vector<std::vector<int>> PlaceFinder::together(const std::vector<int>& stations) const {
  const std::size_t n = stations.size();
  std::vector<std::size_t> group(n);
  for (std::size_t i = 0; i < n; ++i) group[i] = i;
  auto root = [&group](std::size_t i) {
    while (group[i] != i) i = group[i] = group[group[i]];
    return i;
  };
  auto join = [&](std::size_t a, std::size_t b) { group[root(a)] = root(b); };
  // Where each station lies: its own coordinates, else those of a stop in it.
  std::vector<int> at(n, -1);
  std::vector<int> of(stops_.size(), -1);
  for (std::size_t i = 0; i < n; ++i)
    for (const int s : station(stations[i]).stops) {
      of[static_cast<std::size_t>(s)] = static_cast<int>(i);
      if (at[i] < 0 && stops_[s].located) at[i] = s;
    }
  bool unlocated = false;
  for (std::size_t i = 0; i < n; ++i) {
    unlocated = unlocated || at[i] < 0;
    for (std::size_t j = 0; j < i; ++j)
      if (at[i] >= 0 && at[j] >= 0 && metres(stops_[at[i]], stops_[at[j]]) <= 1000) join(i, j);
  }
  if (unlocated) {
    if (!haveTransfers_) {
      transfers_ = readTransfers_();
      haveTransfers_ = true;
    }
    for (const auto& [x, y] : transfers_) {
      const int a = of[static_cast<std::size_t>(x)], b = of[static_cast<std::size_t>(y)];
      if (a >= 0 && b >= 0 && (at[static_cast<std::size_t>(a)] < 0 || at[static_cast<std::size_t>(b)] < 0))
        join(static_cast<std::size_t>(a), static_cast<std::size_t>(b));
    }
  }
  std::vector<std::vector<int>> groups;
  std::vector<int> index(n, -1);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t r = root(i);
    if (index[r] < 0) {
      index[r] = static_cast<int>(groups.size());
      groups.emplace_back();
    }
    groups[static_cast<std::size_t>(index[r])].push_back(stations[i]);
  }
  return groups;
}

Place PlaceFinder::place(const std::string& what, std::vector<int>& apart) const {
  apart.clear();
  const std::string_view wanted = trim(what);
  const int byId = stops_.index.find(wanted);
  if (byId >= 0) return station(byId);
  const std::vector<int> matches = byname(foldname(wanted));
  if (matches.empty()) unknown(wanted);
  std::vector<int> stations;
  for (const int m : matches)
    if (std::find(stations.begin(), stations.end(), stationof(m)) == stations.end()) stations.push_back(stationof(m));
  if (stations.size() > 1 && together(stations).size() > 1) {
    // Each station of the name once, or the stops of the name in it.
    for (const int st : stations)
      for (const int m : matches)
        if (m == st || (stationof(m) == st && std::find(matches.begin(), matches.end(), st) == matches.end()))
          apart.push_back(m);
    return {};
  }
  if (stations.size() == 1) return under(stations.front(), matches);
  Place p;
  p.name = stops_[matches.front()].name;
  for (const int st : stations) {
    std::vector<int> mine;
    for (const int m : matches)
      if (stationof(m) == st) mine.push_back(m);
    for (const int s : under(st, mine).stops)
      if (std::find(p.stops.begin(), p.stops.end(), s) == p.stops.end()) p.stops.push_back(s);
  }
  return p;
}

}  // namespace quaywise::gtfs
