#include "console/system.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "console/host.h"
#include "console/linefile.h"

namespace quaywise {

namespace {

std::string commandText;

constexpr std::int64_t tickNumerator = 1193180;
constexpr std::int64_t tickDenominator = 65536LL * 1000000LL;

ShortText twodigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n % 100);
  return ShortText(text);
}

}  // namespace

void setcommandline(const std::vector<std::string>& words) {
  commandText.clear();
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) commandText += ' ';
    commandText += words[i];
  }
}

ShortText commandline() { return ShortText(commandText); }

std::string exename() { return host().ownpath(); }

void setdrive(const ShortText&) {}

void setdir(const std::string& path) {
  iostatus = 0;
  if (::chdir(path.c_str()) != 0) iostatus = static_cast<std::uint8_t>(errno == 0 ? 1 : errno);
}

Date today() {
  const HostClock c = host().clock();
  return Date{c.month, c.day, c.year, c.weekday + 1};
}

ShortText timetext() {
  const std::int64_t seconds = host().clock().microsOfDay / 1000000;
  return twodigits(static_cast<int>(seconds / 3600)) + ":" + twodigits(static_cast<int>(seconds / 60 % 60)) + ":" +
         twodigits(static_cast<int>(seconds % 60));
}

ShortText datetext() {
  const HostClock c = host().clock();
  char year[8];
  std::snprintf(year, sizeof year, "%04d", c.year % 10000);
  return twodigits(c.month) + "-" + twodigits(c.day) + "-" + ShortText(year);
}

std::int64_t ticksat(std::int64_t microsOfDay) { return microsOfDay * tickNumerator / tickDenominator; }

std::int64_t microsoftick(std::int64_t tick) {
  return (tick * tickDenominator + tickNumerator - 1) / tickNumerator;
}

std::int16_t tickcount() { return wrap16(static_cast<int>(ticksat(host().clock().microsOfDay) & 0xFFFF)); }

}  // namespace quaywise
