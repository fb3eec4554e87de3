// Facts about the system: the program's own file, the current directory, the
// command line, the date, the time of day and the tick counter.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "text/shorttext.h"

namespace quaywise {

class Host;

// The command-line text: the words after the program's name joined by
// single blanks, cut to its first 80 characters.
ShortText commandline(const std::vector<std::string>& words);

// The full path of the running program; an ordinary string, since a path
// may be longer than a text can hold.
std::string exename(Host& host);
// The full path of the running binary, from /proc/self/exe; empty when unknown.
std::string runningbinary();

// Where a program file lies: its directory with a trailing '/', and that
// directory without it ("/" for the root). This host has no drive letters.
struct HomePlace {
  std::string programPath;
  std::string homeDir;
};
HomePlace homeplace(const std::string& programFile);
// Makes the directory current; 0, or the system's error code.
std::uint8_t setdir(const std::string& path);

// The local date; its weekday is std::chrono::weekday{std::chrono::sys_days{today(host)}}.
std::chrono::year_month_day today(Host& host);
ShortText timetext(Host& host);
ShortText datetext(Host& host);
// The date and the time of day ('HH:MM:SS') of one reading of the clock.
struct Moment {
  std::chrono::year_month_day date;
  ShortText time;
};
Moment moment(Host& host);
// A date as datetext gives it, 'MM-DD-YYYY'.
ShortText datetext(const std::chrono::year_month_day& date);
std::int16_t tickcount(Host& host);

// Ticks since midnight at a time of day, and the first time of day of a tick.
std::int64_t ticksat(std::int64_t microsOfDay);
std::int64_t microsoftick(std::int64_t tick);

}  // namespace quaywise
