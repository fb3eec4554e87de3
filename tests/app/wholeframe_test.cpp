/*
 * Plays one long session through the menu and a timetable and checks for each wait whether the
 * host was given a whole frame or only changed cells. The table of waits is both script and
 * expectation: its steps are queued first, the program then runs once, and frame i is compared
 * with row i. A step added in the middle therefore needs its own row, and it shifts the clock
 * times and screens that the rows after it rely on.
 */
#include <gtest/gtest.h>

#include <functional>

#include "support/fixtures.h"
#include "support/scripted_host.h"

namespace quaywise {
namespace {

using testing::crlf;
using testing::down;
using testing::enter;
using testing::esc;
using testing::hms;
using testing::key;
using testing::ProgramRun;
using testing::ScriptedHost;
using testing::TempDir;

// One step of a run and what the next wait shows: a whole frame (every cell
// written again) or only the changes.
struct Wait {
  const char* what;
  // Null for the first row, since the menu appears without any input.
  std::function<void(ScriptedHost&)> step;
  bool whole;
  int row;
  int col;
  const char* text;
};

TEST(WholeFrames, EveryScreenDrawnAnewAndEveryMinuteOfTheMenuIsWrittenWhole) {
  TempDir dir;
  dir.write("menu.dat", crlf({"Rail", "Description                 Datafile    Key",
                              testing::entry("Northbound", "north.dat", "n"),
                              testing::entry("Southbound", "north.dat", "s")}));
  dir.write("north.dat", crlf({"Dep.  Northbound", "d1503:45 Northbound local  04:20 Platform 2     "}));
  ProgramRun run;
  run.host.path = dir.file("quaywise");
  const std::vector<Wait> waits = {
      {"the menu at start-up", nullptr, true, 0, 0, "Monday"},
      {"a tick of the clock", [](ScriptedHost& h) { h.at(hms(14, 35, 1)); }, false, 0, 0, "Monday"},
      {"the last second of the minute", [](ScriptedHost& h) { h.at(hms(14, 35, 59)); }, false, 0, 0, "Monday"},
      {"the next minute", [](ScriptedHost& h) { h.at(hms(14, 36, 0)); }, true, 0, 0, "Monday"},
      {"a tick after it", [](ScriptedHost& h) { h.at(hms(14, 36, 1)); }, false, 0, 0, "Monday"},
      {"the bar moved", [](ScriptedHost& h) { h.press(down()); }, false, 5, 15, " S Southbound"},
      {"the timetable", [](ScriptedHost& h) { h.press(key('n')); }, true, 0, 0, "Weekdays"},
      {"the timetable idle", [](ScriptedHost& h) { h.at(hms(14, 36, 30)); }, false, 0, 0, "Weekdays"},
      {"R", [](ScriptedHost& h) { h.press(key('r')); }, true, 0, 0, "Weekdays"},
      {"Down", [](ScriptedHost& h) { h.press(down()); }, true, 0, 0, "Weekdays  Time Now: 3:00 PM"},
      {"the idle redraw", [](ScriptedHost& h) { h.at(hms(14, 37, 40)); }, true, 0, 0, "Weekdays  Time Now: 3:00 PM"},
      {"the menu again", [](ScriptedHost& h) { h.press(enter()); }, true, 0, 0, "Monday"},
      {"the menu's next tick", [](ScriptedHost& h) { h.at(hms(14, 37, 41)); }, false, 0, 0, "Monday"},
  };
  // The steps only fill the script here; they take effect in this order during run(). Their times
  // must therefore not go backwards.
  for (const Wait& w : waits)
    if (w.step) w.step(run.host);
  // Esc ends the program from the menu, so it adds no frame of its own and the count below stays
  // at one per row.
  run.host.press(esc());
  EXPECT_EQ(run.run(), 0);
  // The loop and the index 3 below rely on this count, so a mismatch has to stop the test.
  ASSERT_EQ(run.host.frames.size(), waits.size());
  for (std::size_t i = 0; i < waits.size(); ++i) {
    const auto& f = run.host.frames[i];
    const std::string text = waits[i].text;
    EXPECT_EQ(f.text(waits[i].row, waits[i].col, static_cast<int>(text.size())), text) << waits[i].what;
    EXPECT_EQ(f.whole, waits[i].whole) << waits[i].what;
  }
  // Frame 3 is the wait at 14:36:00, where the redraw must already carry the new minute.
  EXPECT_EQ(run.host.frames[3].text(0, 53, 11), "2:36:00 PM ");
}

}  // namespace
}  // namespace quaywise
