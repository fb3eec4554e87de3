#include "app/day.h"
#include "console/console.h"
#include "console/system.h"
#include "menu/menu.h"

namespace quaywise {

MenuSelection selection;

namespace {

void putchar(int row, int col, int code) {
  locate(row, col);
  printtext(chartext(code));
}

}  // namespace

void drawframe() {
  putchar(1, 1, 201);
  putchar(1, 62, 187);
  putchar(16, 1, 200);
  putchar(16, 62, 188);
  for (int r = 2; r <= 15; ++r) {
    putchar(r, 1, 186);
    putchar(r, 62, 186);
  }
  for (int c = 2; c <= 61; ++c) {
    putchar(16, c, 205);
    putchar(1, c, 205);
  }
}

void drawmenu() {
  setcolor(7, 0);
  clearscreen();
  drawframe();
  locate(2, 15);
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
  for (int i = 1; i <= 12; ++i) {
    locate(i + 3, 15);
    const MenuEntry& entry = menu.menuEntries[static_cast<std::size_t>(i)];
    if (entry.key.empty()) continue;
    printtext(" ");
    printtext(entry.key);
    printtext(" ");
    printtext(entry.description);
    newline();
  }
  selection.selectedEntry = 1;
  selection.keyUp = chartext(72);
  selection.keyDown = chartext(80);
  selection.lastEntryRow = add16(menu.lastEntry, 3);
  selection.keyEnter = chartext(13);
  selection.keyEsc = chartext(27);
  selection.highlightPending = 1;
}

void resetmenu() {
  menu = MenuData();
  selection = MenuSelection();
}

}  // namespace quaywise
