#include "console/console.h"
#include "console/system.h"
#include "menu/menu.h"

namespace quaywise {

MenuSelection selection;

namespace {

void putglyph(int row, int col, int code) {
  locate(row, col);
  printtext(chartext(code));
}

}  // namespace

void drawframe() {
  putglyph(frameTop, frameLeft, 201);
  putglyph(frameTop, frameRight, 187);
  putglyph(frameBottom, frameLeft, 200);
  putglyph(frameBottom, frameRight, 188);
  for (int r = frameTop + 1; r < frameBottom; ++r) {
    putglyph(r, frameLeft, 186);
    putglyph(r, frameRight, 186);
  }
  for (int c = frameLeft + 1; c < frameRight; ++c) {
    putglyph(frameBottom, c, 205);
    putglyph(frameTop, c, 205);
  }
}

void drawmenu(const ShortText& dayName) {
  setcolor(7, 0);
  clearscreen();
  drawframe();
  locate(titleRow, entryCol);
  printtext(titleOpen);
  printtext(menu.menuTitle);
  printtext(titleClose);
  newline();
  locate(0, 0);
  printtext(dayName);
  printtext(" ");
  printtext(datetext());
  locate(17, 5);
  printtext("Select a Train Schedule to View  [Esc] to Exit");
  newline();
  for (int i = 1; i <= menuRows; ++i) {
    locate(i + entryRowOffset, entryCol);
    const MenuEntry& entry = menu.menuEntries[static_cast<std::size_t>(i)];
    if (entry.key.empty()) continue;
    printtext(" ");
    printtext(entry.key);
    printtext(" ");
    printtext(entry.description);
    newline();
  }
  selection.selectedEntry = 1;
  selection.keyUp = chartext(upScan);
  selection.keyDown = chartext(downScan);
  selection.lastEntryRow = add16(menu.lastEntry, entryRowOffset);
  selection.keyEnter = chartext(enterChar);
  selection.keyEsc = chartext(escChar);
  selection.highlightPending = 1;
}

void resetmenu() {
  menu = MenuData();
  selection = MenuSelection();
}

}  // namespace quaywise
