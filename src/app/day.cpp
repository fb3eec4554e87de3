/*
 * Turns the host's date, or a given weekday, into the day's name and a weekend flag.
 */
#include "app/day.h"

#include <chrono>

#include "console/system.h"

namespace quaywise {

Day findday(Host& host) { return dayof(std::chrono::weekday{std::chrono::sys_days{today(host)}}); }

Day dayof(std::chrono::weekday weekday) {
  // By std::chrono's count from Sunday.
  static const char* const names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
  Day day;
  // c_encoding counts 0 for Sunday to 6 for Saturday, so the weekday must be a valid one.
  day.dayName = names[weekday.c_encoding()];
  day.weekendFlag = weekday == std::chrono::Saturday || weekday == std::chrono::Sunday;
  return day;
}

bool weekendservice(const Day& day) { return day.weekendFlag; }

}  // namespace quaywise
