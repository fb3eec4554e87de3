// The seam between the program and the platform it runs on. The real
// terminal implements it for the binary; the tests implement it with a
// script of keys and clock readings.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace quaywise {

struct Console;

// A key as the PC keyboard reports it: a character code, or 0 and a scan code.
struct HostKey {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
};

// Local calendar date and time of day.
struct HostClock {
  std::chrono::year_month_day date{std::chrono::year{1970}, std::chrono::January, std::chrono::day{1}};
  std::int64_t microsOfDay = 0;
};

class Host {
 public:
  virtual ~Host() = default;
  // Takes a waiting key; never blocks.
  virtual bool takekey(HostKey& key) = 0;
  // Shows the console, then sleeps until a key is waiting, the next second
  // of the clock begins, or (when above 0) that many clock ticks have passed.
  virtual void idle(const Console& console, int ticks) = 0;
  // Shows the console, then sleeps until a key is waiting.
  virtual void waitkey(const Console& console) = 0;
  virtual void beep() = 0;
  virtual HostClock clock() = 0;
  // The full path of the running program's file.
  virtual std::string ownpath() = 0;
};

}  // namespace quaywise
