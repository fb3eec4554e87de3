// The menu screen and the selection loop.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "text/shorttext.h"
#include "menu/menufile.h"
#include "menu/menulayout.h"

namespace quaywise {

// The selection state and the choice handed to the timetable.
struct MenuSelection {
  std::int16_t selectedEntry = 1;
  int highlightPending = 1;
  ShortText timetableFile;
  ShortText timetableTitle;
};

// Ticks after start-up at which an idle menu gives up.
constexpr int menuTimeout = 5320;

// Draws the menu and sets the selection state.
void drawmenu(Host& host, Console& console, const MenuData& menu, MenuSelection& selection, const ShortText& dayName);
void drawframe(Console& console);

// How the selection loop ended: Esc, the time-out ("Menu Timeout" written),
// or a choice in selection.timetableFile and selection.timetableTitle.
enum class MenuExit { esc, timeout, chosen };
// Runs until Esc, the time-out (measured from startTick) or a choice; the
// clock line on its idle passes.
MenuExit selectionloop(Host& host, Console& console, const MenuData& menu, MenuSelection& selection,
                       ShortText& previousTimeText, std::int16_t startTick);

}  // namespace quaywise
