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
  putglyph(1, 1, 201);
  putglyph(1, 62, 187);
  putglyph(16, 1, 200);
  putglyph(16, 62, 188);
  for (int r = 2; r <= 15; ++r) {
    putglyph(r, 1, 186);
    putglyph(r, 62, 186);
  }
  for (int c = 2; c <= 61; ++c) {
    putglyph(16, c, 205);
    putglyph(1, c, 205);
  }
}

void drawmenu(const ShortText& dayName) {
  setcolor(7, 0);
  clearscreen();
  drawframe();
  locate(2, entryCol);
  printtext("***   [");
  printtext(menu.menuTitle);
  printtext("]  ***");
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
