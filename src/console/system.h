// Facts about the system: the program's own file, the current directory, the
// command line, the date, the time of day and the tick counter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/shorttext.h"

namespace quaywise {

// The words after the program's name, kept by the entry point; the command
// line is them joined by single blanks.
void setcommandline(const std::vector<std::string>& words);
ShortText commandline();

// The full path of the running program; an ordinary string, since a path
// may be longer than a text can hold.
std::string exename();
// This host has no drive letters.
void setdrive(const ShortText& drive);
void setdir(const std::string& path);

struct Date {
  int month;
  int day;
  int year;
  int weekday;  // 1 Sunday to 7 Saturday
};
Date today();
ShortText timetext();
ShortText datetext();
std::int16_t tickcount();

// Ticks since midnight at a time of day, and the first time of day of a tick.
std::int64_t ticksat(std::int64_t microsOfDay);
std::int64_t microsoftick(std::int64_t tick);

}  // namespace quaywise
