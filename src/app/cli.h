// The command line: options of the binary, and the menu file name.
#pragma once

#include <string>
#include <vector>

namespace quaywise {

enum class Action { view, board, help, version, check, usageError };

// --cycle: the seconds each timetable of a board is shown, by default and at
// the least and most.
constexpr int defaultCycle = 10;
constexpr int shortestCycle = 3;
constexpr int longestCycle = 3600;

struct Invocation {
  Action action = Action::view;
  // The words that name the menu file, options and "--" taken out.
  std::vector<std::string> names;
  // --explain, with --check: the lines of each timetable as the viewer stores them.
  bool explain = false;
  // --board: the menu keys as given (comma-separated), and --cycle.
  std::string boardKeys;
  int cycleSeconds = defaultCycle;
  std::string error;
};

Invocation parsecommandline(int argc, const char* const* argv);
const char* usagetext();
const char* versiontext();

}  // namespace quaywise
