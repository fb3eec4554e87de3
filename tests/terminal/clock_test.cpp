/*
 * Checks localclock in four zones set through TZ, against a date and time worked out here from the
 * UTC seconds and the zone's known offset. The fixture saves TZ before the test and puts it back
 * afterwards. Each change of TZ is followed by tzset, so that the C library takes it up.
 */
#include "terminal/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace quaywise {
namespace {

struct Date {
  int year, month, day;
};

// The calendar date of a day counted from 1 January 1970.
Date civil(long long days) {
  // Counts from 1 March of year 0, so that a leap day comes last in its year. Day 0 becomes
  // 719468: era 4, day 135080 in it, year 369 of the era, day 306 of that year, so mp is 10 and
  // the date 1 January 1970.
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long doe = days - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return Date{static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

class LocalClock : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    hadZone_ = tz != nullptr;
    // Copied, because a later setenv may invalidate the pointer from getenv.
    if (hadZone_) zone_ = tz;
  }
  void TearDown() override {
    if (hadZone_) {
      setenv("TZ", zone_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool hadZone_ = false;
  std::string zone_;
};

TEST_F(LocalClock, DateTimeAndWeekdayAreThoseOfTheZoneInForce) {
  // POSIX zone strings count hours west as positive, so EAST-14 is 14 hours ahead of UTC.
  const struct {
    const char* zone;
    long long offset;  // seconds east of UTC
  } zones[] = {{"UTC0", 0}, {"EAST-14", 14 * 3600}, {"WEST+12", -12 * 3600}, {"HALF-5:30", 5 * 3600 + 1800}};
  for (const auto& z : zones) {
    setenv("TZ", z.zone, 1);
    tzset();
    std::time_t before = 0;
    HostClock c;
    // The reading and the seconds it is compared with must fall in the same second.
    for (int tries = 0; tries < 5; ++tries) {
      before = std::time(nullptr);
      c = localclock();
      if (std::time(nullptr) == before) break;
    }
    const long long local = static_cast<long long>(before) + z.offset;
    // Rounds down for negative seconds too: -1 belongs to day -1, where plain division would give
    // 0.
    const long long days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const Date d = civil(days);
    EXPECT_EQ(static_cast<int>(c.date.year()), d.year) << z.zone;
    EXPECT_EQ(static_cast<unsigned>(c.date.month()), static_cast<unsigned>(d.month)) << z.zone;
    EXPECT_EQ(static_cast<unsigned>(c.date.day()), static_cast<unsigned>(d.day)) << z.zone;
    // 1 January 1970 was a Thursday.
    EXPECT_EQ(std::chrono::weekday{std::chrono::sys_days{c.date}}.c_encoding(),
              static_cast<unsigned>(((days + 4) % 7 + 7) % 7)) << z.zone;
    EXPECT_EQ(c.microsOfDay / 1000000, local - days * 86400) << z.zone;
    EXPECT_GE(c.microsOfDay % 1000000, 0);
  }
}

}  // namespace
}  // namespace quaywise
