// quaywise --check: reads the menu file and every timetable it names with
// the viewer's own readers, and says where the viewer will show less or
// other than the files' author wrote.
#pragma once

#include <string>
#include <vector>

namespace quaywise {

struct CheckResult {
  // 0 nothing found, 1 findings, 2 the menu file cannot be opened.
  int status = 0;
  // "FILE:LINE: message" lines, the --explain lines, then a summary line.
  std::string output;
};

// Checks the menu file named by the command-line words as the viewer started
// from ownPath would find it. Makes that program's directory current, as the
// viewer does.
CheckResult runcheck(const std::string& ownPath, const std::vector<std::string>& words, bool explain);

// For the binary: checks, writes the output to stdout; the exit status.
int checkcommand(const std::vector<std::string>& words, bool explain);

}  // namespace quaywise
