// The two halves of the check: the menu file and each timetable it names.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

#include "check/report.h"
#include "console/linefile.h"
#include "text/shorttext.h"

namespace quaywise {

struct TimetableCheck {
  bool opened = false;
  IoStatus reason = IoStatus::ok;  // the status of the failed open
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

// A rule over a whole file: its test gives the places where it holds (rows,
// reads or services, as the rule counts them) and its message the finding
// at one place.
template <class Subject>
struct FileRule {
  const char* name;
  std::vector<int> (*test)(const Subject&);
  Finding (*message)(const Subject&, int place);
};

// The one place of a rule over the whole file, when it holds.
inline std::vector<int> wholefile(bool holds) { return holds ? std::vector<int>{0} : std::vector<int>{}; }

// Adds the findings of the rules, rule after rule, place after place; how many.
template <class Subject, std::size_t n>
std::size_t judge(const FileRule<Subject> (&rules)[n], const Subject& subject, FileReport& report) {
  std::size_t found = 0;
  for (const FileRule<Subject>& rule : rules)
    for (const int place : rule.test(subject)) {
      report.findings.push_back(rule.message(subject, place));
      ++found;
    }
  return found;
}

// Reads a timetable as the viewer does for a menu entry whose datafile text
// is given, and reports what the viewer makes of it.
TimetableCheck checktimetable(const ShortText& datafile, const std::string& where, bool explain);

// The longest line the viewer reads whole: its CR is one byte of the read,
// and on every line after the first so is the LF of the line end before it.
constexpr int longestFirstLine = lineLimit - 1;
constexpr int longestLine = lineLimit - 2;
// "79 on the first line, 78 on every later one".
std::string linelimits();

// "line 5" or "lines 5 to 9".
std::string linespan(int first, int last);
// A tab in a line that the viewer cuts into fields or shows.
std::string tabfound(int column);
// The words for a failed open or read: the system's for its error number,
// otherwise the reader's own.
std::string reasonof(IoStatus status, int error);

}  // namespace quaywise
