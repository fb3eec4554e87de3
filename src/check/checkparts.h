// The two halves of the check: the menu file and each timetable it names.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

#include "check/report.h"
#include "console/shorttext.h"

namespace quaywise {

struct TimetableCheck {
  bool opened = false;
  std::uint8_t reason = 0;  // the status of the failed open
  int error = 0;            // and the system's error number
  FileReport report;
};

// A rule of the check: its name, its test and the message of its finding.
template <class Subject>
struct Rule {
  const char* name;
  bool (*test)(const Subject&);
  std::string (*message)(const Subject&);
};

// The messages of the rules whose test holds, in the order of the table.
template <class Subject, std::size_t n>
std::vector<std::string> findings(const Rule<Subject> (&rules)[n], const Subject& subject) {
  std::vector<std::string> found;
  for (const Rule<Subject>& rule : rules)
    if (rule.test(subject)) found.push_back(rule.message(subject));
  return found;
}

// Reads a timetable as the viewer does for a menu entry whose datafile text
// is given, and reports what the viewer makes of it.
TimetableCheck checktimetable(const ShortText& datafile, const std::string& where, bool explain);

// "line 5" or "lines 5 to 9".
std::string linespan(int first, int last);
// A tab in a line that the viewer cuts into fields or shows.
std::string tabfound(int column);
// The words for a failed open or read: the system's for its error number,
// otherwise the reader's own.
std::string reasonof(std::uint8_t status, int error);

}  // namespace quaywise
