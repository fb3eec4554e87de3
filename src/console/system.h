// Facts about the system: the program's own file, the current directory, the
// command line, the date, the time of day and the tick counter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/shorttext.h"

namespace quaywise {

// The command-line text: the words after the program's name joined by
// single blanks, cut to its first 80 characters.
ShortText commandline(const std::vector<std::string>& words);

// The full path of the running program; an ordinary string, since a path
// may be longer than a text can hold.
std::string exename();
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

struct Date {
  int month;
  int day;
  int year;
  int weekday;  // 1 Sunday to 7 Saturday
};
Date today();
ShortText timetext();
ShortText datetext();
// The date and the time of day ('HH:MM:SS') of one reading of the clock.
struct Moment {
  Date date;
  ShortText time;
};
Moment moment();
// A date as datetext gives it, 'MM-DD-YYYY'.
ShortText datetext(const Date& date);
std::int16_t tickcount();

// Ticks since midnight at a time of day, and the first time of day of a tick.
std::int64_t ticksat(std::int64_t microsOfDay);
std::int64_t microsoftick(std::int64_t tick);

}  // namespace quaywise
