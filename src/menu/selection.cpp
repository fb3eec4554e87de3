#include "console/console.h"
#include "console/linefile.h"
#include "console/system.h"
#include "menu/clockline.h"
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
  const int firstRow = 1 + entryRowOffset;
  const int lastRow = last + entryRowOffset;
  const int barRow = selection.selectedEntry + entryRowOffset;
  int above = barRow - 1;
  if (above < firstRow) above = lastRow;
  int below = barRow + 1;
  if (below > lastRow) below = firstRow;
  setcolor(7, 0);
  int belowEntry = below - entryRowOffset;
  if (entry(belowEntry).key.empty()) {
    ++belowEntry;
    ++below;
  }
  locate(below, entryCol);
  printtext(entryline(belowEntry));
  int aboveEntry = above - entryRowOffset;
  if (entry(aboveEntry).key.empty()) {
    --aboveEntry;
    --above;
  }
  locate(above, entryCol);
  printtext(entryline(aboveEntry));
  setcolor(0, 7);
  locate(barRow, entryCol);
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

MenuExit selectionloop(std::int16_t startTick) {
  // A key that came on a pass that only draws the highlight is the key of
  // the next pass: a key typed ahead is never lost.
  ShortText held;
  int heldExtended = 0;
  bool holding = false;
  for (;;) {
    ShortText k;
    if (holding) {
      k = held;
      console.extendedKey = heldExtended;
      holding = false;
    } else {
      k = pollkey();
    }
    if (k == selection.keyEsc) return MenuExit::esc;
    if (k == selection.keyEnter) {
      k = entry(selection.selectedEntry).key;
    } else {
      const bool arrow = (k == selection.keyUp || k == selection.keyDown) && console.extendedKey == 1;
      if (k == selection.keyUp && console.extendedKey == 1) move(-1);
      if (k == selection.keyDown && console.extendedKey == 1) move(1);
      if (selection.highlightPending == 1) {
        if (!k.empty() && !arrow) {
          held = k;
          heldExtended = console.extendedKey;
          holding = true;
        }
        drawhighlight();
        selection.highlightPending = 0;
        continue;
      }
      clockline();
      if (k.empty()) {
        const std::int16_t now = abs16(tickcount());
        const std::int16_t elapsed = abs16(sub16(startTick, now));
        if (elapsed < menuTimeout) {
          idlewait(menuTimeout - elapsed);
          continue;
        }
        printtext("Menu Timeout");
        newline();
        return MenuExit::timeout;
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
    return MenuExit::chosen;
  }
}

}  // namespace quaywise
