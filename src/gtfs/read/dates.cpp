/*
 * Turns written dates into day counts and back, and times of day into seconds. Both date parsers
 * check the shape of the text first, then leave it to fromcivil to decide whether the calendar has
 * that day. The weekday functions work on the plain day count through std::chrono, so no time zone
 * enters except in localtoday.
 */
#include "gtfs/read/dates.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "gtfs/read/fields.h"
#include "gtfs/read/usageerror.h"

namespace quaywise::gtfs {

namespace {

// A date the calendar lacks, such as 30 February, clears ok and gives 0. As 0 is also 1970-01-01,
// callers must look at ok, not at the result.
Day fromcivil(int y, unsigned m, unsigned d, bool& ok) {
  const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
  ok = ymd.ok();
  return ok ? static_cast<Day>(std::chrono::sys_days{ymd}.time_since_epoch().count()) : 0;
}

}  // namespace

Day parsedate(std::string_view text, const std::string& option) {
  const std::string t(text);
  // The length is tested first, so the indexing and substr calls stay in range, and std::stoi
  // below sees only short runs of digits.
  bool ok = t.size() == 10 && t[4] == '-' && t[7] == '-' && digits(text.substr(0, 4)) && digits(text.substr(5, 2)) &&
            digits(text.substr(8, 2));
  Day day = 0;
  if (ok) day = fromcivil(std::stoi(t.substr(0, 4)), static_cast<unsigned>(std::stoi(t.substr(5, 2))),
                          static_cast<unsigned>(std::stoi(t.substr(8, 2))), ok);
  if (!ok) throw UsageError(option + ": " + quoted(t) + " is not a date (YYYY-MM-DD)");
  return day;
}

bool feeddate(std::string_view s, Day& day) {
  s = trim(s);
  if (s.size() != 8 || !digits(s)) return false;
  const int y = std::stoi(std::string(s.substr(0, 4)));
  const auto m = static_cast<unsigned>(std::stoi(std::string(s.substr(4, 2))));
  const auto d = static_cast<unsigned>(std::stoi(std::string(s.substr(6, 2))));
  bool ok = false;
  // On an impossible date this has already set the caller's day to 0; a malformed text leaves it
  // untouched.
  day = fromcivil(y, m, d, ok);
  return ok;
}

std::string isodate(Day day) {
  const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{day}}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

std::chrono::weekday weekdayof(Day day) { return std::chrono::weekday{std::chrono::sys_days{std::chrono::days{day}}}; }

bool workday(Day day) {
  const std::chrono::weekday wd = weekdayof(day);
  return wd != std::chrono::Saturday && wd != std::chrono::Sunday;
}

// Weekday differences wrap to 0 to 6 days: Sunday 1970-01-04 is day 3, less 6 gives -3, Monday
// 1969-12-29.
Day mondayof(Day day) { return day - static_cast<Day>((weekdayof(day) - std::chrono::Monday).count()); }

Day onorafter(Day day, std::chrono::weekday wd) { return day + static_cast<Day>((wd - weekdayof(day)).count()); }

const char* dayname(Day day) {
  static const char* const names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  return names[weekdayof(day).c_encoding()];
}

Day localtoday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  bool ok = false;
  return fromcivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday), ok);
}

int parsetime(std::string_view s) {
  s = trim(s);
  if (s.empty()) return -1;
  const std::size_t c1 = s.find(':');
  // The size test comes before s[c1 + 3] and keeps it in range. With one to three hour digits,
  // "25:10:00" gives 90600.
  if (c1 == std::string_view::npos || c1 == 0 || c1 > 3 || s.size() != c1 + 6 || s[c1 + 3] != ':') return -2;
  const std::string_view h = s.substr(0, c1), m = s.substr(c1 + 1, 2), sec = s.substr(c1 + 4, 2);
  if (!digits(h) || !digits(m) || !digits(sec)) return -2;
  auto value = [](std::string_view d) {
    int v = 0;
    for (const char c : d) v = v * 10 + (c - '0');
    return v;
  };
  const int hh = value(h), mm = value(m), ss = value(sec);
  if (mm > 59 || ss > 59) return -2;
  return hh * 3600 + mm * 60 + ss;
}

}  // namespace quaywise::gtfs
