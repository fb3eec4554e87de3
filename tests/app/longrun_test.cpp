// Long runs: the menu with keys every few seconds for ten minutes, then a
// timetable screen with keys every few seconds for ten minutes and left
// alone through all its idle redraws. The heap in use stays
// flat and every wait of a screen happens at the same stack depth, so the
// cycle between the screens is a loop, not a chain of calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/program.h"
#include "console/console.h"
#include "console/system.h"
#include "support/fixtures.h"
#include "support/scripted_host.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUAYWISE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUAYWISE_ASAN 1
#endif
#endif

#ifdef QUAYWISE_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

namespace quaywise {
namespace {

using testing::down;
using testing::enter;
using testing::hms;
using testing::key;
using testing::ProgramRun;
using testing::TempDir;
using testing::up;

std::size_t heapinuse() {
#ifdef QUAYWISE_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

enum class Screen { menu, timetable, other };

Screen shownscreen(const Console& console) {
  auto text = [&console](int row, int col, int count) {
    std::string s;
    for (int c = col; c < col + count; ++c) s += static_cast<char>(console.cells[row][c].ch);
    return s;
  };
  if (text(17, 5, 14) == "Select a Train") return Screen::menu;
  if (text(0, 0, 4) == "Week") return Screen::timetable;
  return Screen::other;
}

struct Sample {
  Screen screen;
  std::uintptr_t depth;
  std::size_t heap;
};

std::string timetablefile() {
  std::vector<std::string> lines = {"Dep.  Quayside          Arr.  Harbour Point    mins  mins"};
  for (int h = 5; h <= 23; ++h) {
    const int dial = h > 12 ? h - 12 : h;
    char line[64];
    std::snprintf(line, sizeof line, "d%02d%02d:%02d All stations      %02d:%02d Platform 1", h, dial, 10,
                  dial, 40);
    lines.push_back(line);
  }
  return testing::crlf(lines);
}

TEST(LongRun, MenuThenTimetableForTenMinutesKeepFlatHeapAndStack) {
  TempDir dir;
  dir.write("menu.dat", testing::crlf({"Long Run Railway", "Description                 Datafile    Key",
                                       testing::entry("Harbour Line inbound", "t.dat", "h"),
                                       testing::entry("Valley shuttle", "t.dat", "v")}));
  dir.write("t.dat", timetablefile());

  ProgramRun run;
  run.host.path = dir.file("quaywise");
  run.host.frameLimit = 2;
  run.host.spinLimit = 100000;

  // The plan of the run, laid out before it starts; the script is fed one
  // step at a time from it, so the host holds the same memory throughout.
  struct Planned {
    std::int64_t micros;
    std::optional<HostKey> key;
  };
  std::vector<Planned> plan;
  // Started at 14:26:00 the tick count reads 28504: the menu's time-out
  // then comes only after the count has passed 32767 and 13848 ticks
  // (nearly 13 minutes) have gone by.
  const std::int64_t start = hms(14, 26, 0);
  run.host.now.microsOfDay = start;
  ASSERT_EQ(tickcount(run.host), 28504);
  // The menu: every 3 s a key (the bar down, up, a key of no entry) for ten
  // minutes.
  std::int64_t t = start;
  const std::vector<HostKey> menuKeys = {down(), down(), up(), key('z')};
  int menuSteps = 0;
  for (t = start + hms(0, 0, 3); t <= start + hms(0, 10, 0); t += hms(0, 0, 3), ++menuSteps) {
    plan.push_back({t, menuKeys[static_cast<std::size_t>(menuSteps) % menuKeys.size()]});
    plan.push_back({t + 500000, std::nullopt});
  }
  plan.push_back({t, key('h')});
  // The timetable: every 2 s an hour back, an hour on or a redraw, for ten
  // minutes; then nothing until its idle redraws end the program.
  const std::vector<HostKey> timetableKeys = {up(), down(), key('r'), down(), up()};
  int timetableSteps = 0;
  for (const std::int64_t until = t + hms(0, 10, 0); t < until; t += hms(0, 0, 2), ++timetableSteps)
    plan.push_back({t, timetableKeys[static_cast<std::size_t>(timetableSteps) % timetableKeys.size()]});
  for (int i = 0; i < 40; ++i, t += hms(0, 0, 20)) plan.push_back({t, std::nullopt});

  std::vector<Sample> samples;
  samples.reserve(plan.size() + 16);
  std::size_t next = 0;
  run.host.onwait = [&] {
    if (samples.size() < samples.capacity())
      samples.push_back({shownscreen(run.state.console), reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)), heapinuse()});
    if (next == plan.size()) return;
    const Planned& p = plan[next++];
    if (p.key) run.host.atkey(p.micros, *p.key);
    else run.host.at(p.micros);
  };

  ASSERT_EQ(run.run(), 0);
  ASSERT_TRUE(run.host.lastScreen);
  EXPECT_EQ(run.host.lastScreen->text(0, 0, 8), "Weekdays") << "ended by the timetable's redraw limit";
  EXPECT_TRUE(run.snapshot().blank());

  std::set<std::uintptr_t> menuDepths;
  std::set<std::uintptr_t> timetableDepths;
  int menuWaits = 0;
  int timetableWaits = 0;
  std::size_t menuBaseline = 0;
  std::size_t menuHighest = 0;
  std::size_t baseline = 0;
  std::size_t highest = 0;
  for (const Sample& s : samples) {
    if (s.screen == Screen::menu) {
      menuDepths.insert(s.depth);
      if (++menuWaits == 10) menuBaseline = s.heap;
      if (menuWaits > 10 && s.heap > menuHighest) menuHighest = s.heap;
    }
    if (s.screen == Screen::timetable) {
      timetableDepths.insert(s.depth);
      // The heap is taken once the timetable has been read and drawn a few times.
      if (++timetableWaits == 10) baseline = s.heap;
      if (timetableWaits > 10 && s.heap > highest) highest = s.heap;
    }
  }
  EXPECT_GE(menuWaits, 2 * menuSteps);
  EXPECT_GE(timetableWaits, timetableSteps);
  EXPECT_EQ(menuDepths.size(), 1u) << "the menu waits deeper as it runs";
  EXPECT_EQ(timetableDepths.size(), 1u) << "each redraw of the timetable waits deeper";
  // What the scripted host itself holds may shift by a block; a leak of a
  // few bytes a redraw over hundreds of them would not fit.
  EXPECT_LE(menuHighest, menuBaseline + 1024) << "the heap grows while the menu runs, from " << menuBaseline;
  EXPECT_LE(highest, baseline + 1024) << "the heap grows while the timetable runs, from " << baseline;
}

}  // namespace
}  // namespace quaywise
