// The menu's plan: which entries the pairs make, their descriptions and
// their files' names. A value, made from the pairs' trains alone.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "gtfs/schedule/timetables.h"

namespace quaywise::gtfs {

// An entry of the menu and its timetable file.
struct Entry {
  std::size_t pair = 0;
  std::string description;  // code page 437, no two alike
  std::vector<Row> rows;
  std::string name;  // of its file
  // What part of the pair's trains the entry holds, in full and short.
  std::string label, shortLabel;
  bool allShown = false;  // the viewer lists every train: known while planning
};

// How a pair became entries: one; one per route (its trains do not fit one
// file, or the viewer would never list some); or, one route alone, split
// by day type and time of day to fit files.
struct PairPlan {
  enum class How { one, byRoute, split };
  How how = How::one;
  std::size_t trains = 0;
  bool fits = true;  // its trains fit one file
  std::size_t entries = 0;
};

struct MenuPlan {
  std::vector<Entry> entries;
  std::vector<PairPlan> pairs;  // by pair
};

// The entries of the pairs (rows[p] the chosen days' rows of pairs[p]).
MenuPlan planmenu(const Timetables& t, const std::vector<Pair>& pairs, const std::vector<PairRows>& rows);

// "hh:mm" of a time of day in seconds.
std::string hhmm(int seconds);

}  // namespace quaywise::gtfs
