// The two halves of the check: the menu file and each timetable it names.
#pragma once

#include <cstdint>
#include <string>

#include "check/report.h"
#include "console/shorttext.h"

namespace quaywise {

struct TimetableCheck {
  bool opened = false;
  std::uint8_t reason = 0;  // the status of the failed open
  FileReport report;
};

// Reads a timetable as the viewer does for a menu entry whose datafile text
// is given, and reports what the viewer makes of it.
TimetableCheck checktimetable(const ShortText& datafile, const std::string& where, bool explain);

// "line 5" or "lines 5 to 9".
std::string linespan(int first, int last);
// A tab in a line that the viewer cuts into fields or shows.
std::string tabfound(int column);
// The system's words for a failed open or read.
std::string reasonof(std::uint8_t status);

}  // namespace quaywise
