// Calendar dates and times of day, as the feed and the command line write them.
#pragma once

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
std::string datetext(Day day);
// 0 Monday to 6 Sunday.
int weekday(Day day);
const char* dayname(Day day);
Day today();

// Seconds since the start of the service day, -1 for a blank field, -2 for
// a malformed one. One-digit hours and hours past 24 are allowed.
int parsetime(std::string_view text);

}  // namespace quaywise::gtfs
