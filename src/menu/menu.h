// The menu: its file, its screen and the selection loop.
#pragma once

#include <array>
#include <cstdint>

#include "app/program.h"
#include "console/shorttext.h"

namespace quaywise {

struct MenuEntry {
  ShortText description;
  ShortText datafile;
  ShortText key;
};

// What the menu file gave. Rows 0 and 13 to 20 are never filled.
struct MenuData {
  ShortText menuTitle;
  std::int16_t datafileCol = 0;
  std::int16_t keyCol = 0;
  std::array<MenuEntry, 21> menuEntries{};
  std::int16_t lastEntry = 0;
};

// The selection state, the key texts and the choice handed to the timetable.
struct MenuSelection {
  std::int16_t selectedEntry = 1;
  int highlightPending = 1;
  std::int16_t lastEntryRow = 3;
  ShortText keyUp;
  ShortText keyDown;
  ShortText keyEnter;
  ShortText keyEsc;
  ShortText timetableFile;
  ShortText timetableTitle;
};

extern MenuData menu;
extern MenuSelection selection;

// Ticks after start-up at which an idle menu gives up.
constexpr int menuTimeout = 5320;

void readmenufile();
void drawmenu();
void drawframe();
// Runs until Esc, the time-out or a choice; the next state of the cycle.
State selectionloop();
void resetmenu();

}  // namespace quaywise
