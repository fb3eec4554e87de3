/*
 * Splits a single realtime clock reading into local date and time of day, so the two agree even
 * across midnight.
 */
#include "terminal/clock.h"

#include <ctime>

namespace quaywise {

HostClock localclock() {
  timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm local {};
  localtime_r(&ts.tv_sec, &local);
  HostClock c;
  c.date = std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                       std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                       std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
  // Worked in long long: 23:59:59 alone gives 86399000000, past 32 bits.
  c.microsOfDay = ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1000000LL + ts.tv_nsec / 1000;
  return c;
}

}  // namespace quaywise
