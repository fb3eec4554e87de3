// Calendar dates and times of day, as the feed and the command line write them.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace quaywise::gtfs {

// Days since 1970-01-01.
using Day = int;
constexpr int daySeconds = 24 * 3600;

// "2026-12-23"; throws UsageError naming the option.
Day parsedate(std::string_view text, const std::string& option);
// YYYYMMDD as the feed writes dates; false when it is not one.
bool feeddate(std::string_view text, Day& day);
// "2026-12-23".
std::string isodate(Day day);
std::chrono::weekday weekdayof(Day day);
// Monday to Friday.
bool workday(Day day);
// The Monday of the day's week.
Day mondayof(Day day);
// The first day on or after day that is a wd.
Day onorafter(Day day, std::chrono::weekday wd);
const char* dayname(Day day);
// The date of this machine's clock, in its time zone.
Day localtoday();

// Seconds since the start of the service day, -1 for a blank field, -2 for
// a malformed one. One-digit hours and hours past 24 are allowed.
int parsetime(std::string_view text);

}  // namespace quaywise::gtfs
