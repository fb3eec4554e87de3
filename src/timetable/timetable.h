// The timetable: its file, the screen header, the listing and the key loop.
#pragma once

#include <array>
#include <cstdint>

#include "app/program.h"
#include "console/shorttext.h"

namespace quaywise {

constexpr int timetableRows = 201;
// Ticks without a key after which the timetable screen is drawn again.
constexpr int idleTimeout = 1080;
// Draws after which an idle timetable screen ends the program.
constexpr int refreshLimit = 6;

struct TimetableData {
  // The heading line in row 0, then the train lines, in file order.
  std::array<ShortText, timetableRows> timetable{};
  int rowCount = 0;
  ShortText viewedTime;
  std::int16_t refreshCount = 0;
  std::int16_t viewedHour = 0;
  std::int16_t drawTick = 0;
};

// Worked out afresh for every draw of the screen.
struct Listing {
  std::int16_t rowIndex = 0;
  std::int16_t listedCount = 0;
  std::int16_t windowHour = 0;
  std::int16_t viewedMinutes = 0;
  std::int16_t time1Minutes = 0;
  std::int16_t time2Minutes = 0;
  bool rowHighlight = false;
};

extern TimetableData timetable;
extern Listing listing;

// The clock text of the header and the viewed minutes for a viewed time.
struct ViewedClock {
  ShortText text;
  std::int16_t minutes;
};
ViewedClock viewedclock(const ShortText& viewedTime);

State readtimetable();
State drawtimetable();
void listtrains();
void printcountdowns();
// Writes the footer and runs the key loop; the next state of the cycle.
State timetablekeys();
// The viewed time one whole hour back (-1) or on (+1).
ShortText movedhour(const ShortText& viewedTime, int step);
void resettimetable();

}  // namespace quaywise
