/*
 * Paints the still parts of the menu screen: frame, title, date, prompt and entry rows, placed by
 * the layout constants. It then resets the selection to entry 1 with the highlight pending, so the
 * bar itself is left to the selection loop.
 */
#include "console/console.h"
#include "console/system.h"
#include "menu/menu.h"

namespace quaywise {

namespace {

void putglyph(Console& console, int row, int col, int code) {
  locate(console, row, col);
  printtext(console, chartext(code));
}

}  // namespace

void drawframe(Console& console) {
  putglyph(console, frameTop, frameLeft, 201);
  putglyph(console, frameTop, frameRight, 187);
  putglyph(console, frameBottom, frameLeft, 200);
  putglyph(console, frameBottom, frameRight, 188);
  // The corners are done, so the sides run over rows 2 to 15 and the edges over columns 2 to 61.
  for (int r = frameTop + 1; r < frameBottom; ++r) {
    putglyph(console, r, frameLeft, 186);
    putglyph(console, r, frameRight, 186);
  }
  for (int c = frameLeft + 1; c < frameRight; ++c) {
    putglyph(console, frameBottom, c, 205);
    putglyph(console, frameTop, c, 205);
  }
}

void drawmenu(Host& host, Console& console, const MenuData& menu, MenuSelection& selection, const ShortText& dayName) {
  setcolor(console, 7, 0);
  clearscreen(console);
  drawframe(console);
  locate(console, titleRow, entryCol);
  printtext(console, titleOpen);
  printtext(console, menu.menuTitle);
  printtext(console, titleClose);
  newline(console);
  locate(console, dateRow, dateCol);
  printtext(console, dayName);
  printtext(console, " ");
  printtext(console, datetext(host));
  locate(console, promptRow, promptCol);
  printtext(console, "Select a Train Schedule to View  [Esc] to Exit");
  newline(console);
  // Entries 1 to 12 land on screen rows 4 to 15, the last just above the frame's bottom edge at
  // row 16. An entry without a key leaves its row blank.
  for (int i = 1; i <= menuRows; ++i) {
    locate(console, i + entryRowOffset, entryCol);
    const MenuEntry& entry = menu.menuEntries[static_cast<std::size_t>(i)];
    if (entry.key.empty()) continue;
    printtext(console, " ");
    printtext(console, entry.key);
    printtext(console, " ");
    printtext(console, entry.description);
    newline(console);
  }
  selection.selectedEntry = 1;
  selection.highlightPending = 1;
}

}  // namespace quaywise
