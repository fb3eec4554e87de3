/*
 * Turns readings of the host's clock into date and time texts and tick counts, and handles the
 * program's directory and command line. Clock-based functions take a fresh reading per call, so
 * two calls can disagree. Apart from setdir, which changes the process's current directory,
 * nothing here keeps state.
 */
#include "console/system.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "console/host.h"

namespace quaywise {

namespace {

constexpr std::int64_t tickNumerator = 1193180;
constexpr std::int64_t tickDenominator = 65536LL * 1000000LL;

ShortText zeropadded(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n % 100);
  return ShortText(text);
}

}  // namespace

ShortText commandline(const std::vector<std::string>& words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += ' ';
    text += words[i];
  }
  return ShortText(text);
}

HomePlace homeplace(const std::string& programFile) {
  // This host names directories with '/' and has no drive letters: the
  // program's directory is everything up to the last '/'.
  HomePlace home;
  const auto slash = programFile.rfind('/');
  home.programPath = slash == std::string::npos ? std::string() : programFile.substr(0, slash + 1);
  home.homeDir = home.programPath;
  // "/opt/q/app" gives "/opt/q/" and "/opt/q"; for "/app" the size test keeps the root's only '/'.
  if (home.homeDir.size() > 1) home.homeDir.pop_back();
  return home;
}

std::string exename(Host& host) { return host.ownpath(); }

std::uint8_t setdir(const std::string& path) {
  if (::chdir(path.c_str()) == 0) return 0;
  const auto status = static_cast<std::uint8_t>(errno);
  // An error code whose low eight bits are zero must not read as success.
  return status == 0 ? 1 : status;
}

namespace {

ShortText timeof(const HostClock& c) {
  const std::int64_t seconds = c.microsOfDay / 1000000;
  return zeropadded(static_cast<int>(seconds / 3600)) + ":" + zeropadded(static_cast<int>(seconds / 60 % 60)) + ":" +
         zeropadded(static_cast<int>(seconds % 60));
}

}  // namespace

std::chrono::year_month_day today(Host& host) { return host.clock().date; }

ShortText timetext(Host& host) { return timeof(host.clock()); }

ShortText datetext(Host& host) { return datetext(today(host)); }

Moment moment(Host& host) {
  // One reading serves both fields, so midnight cannot fall between date and time.
  const HostClock c = host.clock();
  return Moment{c.date, timeof(c)};
}

ShortText datetext(const std::chrono::year_month_day& date) {
  char year[8];
  std::snprintf(year, sizeof year, "%04d", static_cast<int>(date.year()) % 10000);
  return zeropadded(static_cast<int>(static_cast<unsigned>(date.month()))) + "-" +
         zeropadded(static_cast<int>(static_cast<unsigned>(date.day()))) + "-" + ShortText(year);
}

std::int64_t ticksat(std::int64_t microsOfDay) { return microsOfDay * tickNumerator / tickDenominator; }

std::int64_t microsoftick(std::int64_t tick) {
  // Rounds up, as ticksat rounds down: tick 1 gives 54926, and ticksat(54925) is still 0.
  return (tick * tickDenominator + tickNumerator - 1) / tickNumerator;
}

// A day has more ticks than 16 bits hold, so the count starts over just under every hour.
std::int16_t tickcount(Host& host) { return wrap16(static_cast<int>(ticksat(host.clock().microsOfDay) & 0xFFFF)); }

}  // namespace quaywise
