#include "app/clockline.h"
#include "app/program.h"
#include "console/console.h"
#include "console/linefile.h"
#include "console/system.h"
#include "menu/menu.h"

namespace quaywise {

namespace {

// Entries outside the table read as gaps.
const MenuEntry& entry(int i) {
  static const MenuEntry none;
  return i >= 0 && i <= 20 ? menu.menuEntries[static_cast<std::size_t>(i)] : none;
}

ShortText entryline(int i) { return " " + entry(i).key + " " + entry(i).description; }

void drawhighlight() {
  const std::int16_t last = menu.lastEntry;
  if (selection.selectedEntry > last) selection.selectedEntry = 1;
  if (selection.selectedEntry < 1) selection.selectedEntry = last;
  // Without any entry there is no bar to draw.
  if (last == 0) return;
  const int barRow = selection.selectedEntry + 3;
  int above = barRow - 1;
  if (above < 4) above = last + 3;
  int below = barRow + 1;
  if (below > last + 3) below = 4;
  setcolor(7, 0);
  int belowEntry = below - 3;
  if (entry(belowEntry).key.empty()) {
    ++belowEntry;
    ++below;
  }
  locate(below, 15);
  printtext(entryline(belowEntry));
  int aboveEntry = above - 3;
  if (entry(aboveEntry).key.empty()) {
    --aboveEntry;
    --above;
  }
  locate(above, 15);
  printtext(entryline(aboveEntry));
  setcolor(0, 7);
  locate(barRow, 15);
  printtext(entryline(selection.selectedEntry));
  setcolor(7, 0);
}

// A step of the bar, over one gap at most.
void move(int step) {
  selection.selectedEntry = add16(selection.selectedEntry, step);
  if (entry(selection.selectedEntry).key.empty()) selection.selectedEntry = add16(selection.selectedEntry, step);
  selection.highlightPending = 1;
}

}  // namespace

State selectionloop() {
  for (;;) {
    ShortText k = pollkey();
    if (k == selection.keyEsc) return endprogram();
    if (k == selection.keyEnter) {
      k = entry(selection.selectedEntry).key;
    } else {
      if (k == selection.keyUp && console.extendedKey == 1) move(-1);
      if (k == selection.keyDown && console.extendedKey == 1) move(1);
      if (selection.highlightPending == 1) {
        drawhighlight();
        selection.highlightPending = 0;
        continue;
      }
      clockline();
      if (k.empty()) {
        const std::int16_t now = abs16(tickcount());
        const std::int16_t elapsed = abs16(sub16(program.startTick, now));
        if (elapsed < menuTimeout) {
          idlewait(menuTimeout - elapsed);
          continue;
        }
        printtext("Menu Timeout");
        newline();
        return endprogram();
      }
    }
    k = strupper(k);
    int chosen = 0;
    for (int i = 1; i <= 20; ++i)
      if (entry(i).key == k) chosen = i;
    if (chosen == 0) {
      beep();
      continue;
    }
    clearscreen();
    locate(12, 34);
    selection.timetableFile = entry(chosen).datafile;
    selection.timetableTitle = entry(chosen).description;
    fileclose();
    return State::openTimetable;
  }
}

}  // namespace quaywise
