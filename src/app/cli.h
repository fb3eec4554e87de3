// The command line: options of the binary, and the menu file name.
#pragma once

#include <string>
#include <vector>

namespace quaywise {

enum class Action { view, help, version, check, usageError };

struct Invocation {
  Action action = Action::view;
  // The words that name the menu file, options and "--" taken out.
  std::vector<std::string> names;
  // --explain, with --check: the lines of each timetable as the viewer stores them.
  bool explain = false;
  std::string error;
};

Invocation parsecommandline(int argc, const char* const* argv);
const char* usagetext();
const char* versiontext();

}  // namespace quaywise
