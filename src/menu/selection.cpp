/*
 * Runs the menu's selection: a pass polls for a key, then moves or draws the bar, updates the
 * clock, or ends the loop. Arrow keys change selectedEntry and set highlightPending, which the
 * same pass answers by drawing the bar. Enter is turned into the selected entry's key and so
 * shares the lookup with typed keys. The menu must be on the screen already, since the highlight
 * rewrites just the bar and its neighbours.
 */
#include "console/console.h"
#include "console/system.h"
#include "menu/clockline.h"
#include "menu/menu.h"

namespace quaywise {

namespace {

// Entries outside the table read as gaps.
const MenuEntry& entry(const MenuData& menu, int i) {
  // Static, so the reference returned for an index outside the table stays valid.
  static const MenuEntry none;
  return i >= 0 && i <= lastMenuRow ? menu.menuEntries[static_cast<std::size_t>(i)] : none;
}

ShortText entryline(const MenuData& menu, int i) { return " " + entry(menu, i).key + " " + entry(menu, i).description; }

void drawhighlight(Console& console, const MenuData& menu, MenuSelection& selection) {
  const std::int16_t last = menu.lastEntry;
  if (selection.selectedEntry > last) selection.selectedEntry = 1;
  if (selection.selectedEntry < 1) selection.selectedEntry = last;
  // Without any entry there is no bar to draw.
  if (last == 0) return;
  const int firstRow = 1 + entryRowOffset;
  const int lastRow = last + entryRowOffset;
  const int barRow = selection.selectedEntry + entryRowOffset;
  // The bar may have come from either side, so both neighbours are rewritten in normal colours;
  // they wrap round the ends and step over one gap. With entry 3 a gap and the bar on 2, entry 4
  // on row 7 is rewritten.
  int above = barRow - 1;
  if (above < firstRow) above = lastRow;
  int below = barRow + 1;
  if (below > lastRow) below = firstRow;
  setcolor(console, 7, 0);
  int belowEntry = below - entryRowOffset;
  if (entry(menu, belowEntry).key.empty()) {
    ++belowEntry;
    ++below;
  }
  locate(console, below, entryCol);
  printtext(console, entryline(menu, belowEntry));
  int aboveEntry = above - entryRowOffset;
  if (entry(menu, aboveEntry).key.empty()) {
    --aboveEntry;
    --above;
  }
  locate(console, above, entryCol);
  printtext(console, entryline(menu, aboveEntry));
  // Drawn last: with a single entry both neighbours are the bar's own row, and the bar has to win.
  setcolor(console, 0, 7);
  locate(console, barRow, entryCol);
  printtext(console, entryline(menu, selection.selectedEntry));
  setcolor(console, 7, 0);
}

// A step of the bar, over one gap at most.
void move(const MenuData& menu, MenuSelection& selection, int step) {
  // May leave the index outside 1 to lastEntry, which drawhighlight wraps: up from 1 gives 0, a
  // row without a key, then -1, which becomes the last entry.
  selection.selectedEntry = add16(selection.selectedEntry, step);
  if (entry(menu, selection.selectedEntry).key.empty()) selection.selectedEntry = add16(selection.selectedEntry, step);
  selection.highlightPending = 1;
}

}  // namespace

MenuExit selectionloop(Host& host, Console& console, const MenuData& menu, MenuSelection& selection, ShortText& previousTimeText,
                       std::int16_t startTick) {
  // A key that came on a pass that only draws the highlight is the key of
  // the next pass: a key typed ahead is never lost.
  ShortText held;
  int heldExtended = 0;
  bool holding = false;
  const ShortText keyUp = chartext(upScan);
  const ShortText keyDown = chartext(downScan);
  const ShortText keyEnter = chartext(enterChar);
  const ShortText keyEsc = chartext(escChar);
  for (;;) {
    ShortText k;
    if (holding) {
      k = held;
      console.extendedKey = heldExtended;
      holding = false;
    } else {
      k = pollkey(host, console);
    }
    if (k == keyEsc) return MenuExit::esc;
    if (k == keyEnter) {
      k = entry(menu, selection.selectedEntry).key;
    } else {
      const bool arrow = (k == keyUp || k == keyDown) && console.extendedKey == 1;
      if (k == keyUp && console.extendedKey == 1) move(menu, selection, -1);
      if (k == keyDown && console.extendedKey == 1) move(menu, selection, 1);
      if (selection.highlightPending == 1) {
        if (!k.empty() && !arrow) {
          // The extended flag is held with the key, as it decides whether the key counts as an
          // arrow when taken up again.
          held = k;
          heldExtended = console.extendedKey;
          holding = true;
        }
        drawhighlight(console, menu, selection);
        selection.highlightPending = 0;
        continue;
      }
      clockline(host, console, previousTimeText);
      if (k.empty()) {
        const std::int16_t now = abs16(tickcount(host));
        // Keys do not restart the time-out. With startTick 100 and now 700 the difference is -600,
        // so 600 ticks have passed and 4720 remain to wait.
        const std::int16_t elapsed = abs16(sub16(startTick, now));
        if (elapsed < menuTimeout) {
          idlewait(host, console, menuTimeout - elapsed);
          continue;
        }
        printtext(console, "Menu Timeout");
        newline(console);
        return MenuExit::timeout;
      }
    }
    k = strupper(k);
    int chosen = 0;
    // The search runs to the end, so of two rows with the same key the later is chosen.
    for (int i = 1; i <= lastMenuRow; ++i)
      if (entry(menu, i).key == k) chosen = i;
    if (chosen == 0) {
      beep(host);
      continue;
    }
    clearscreen(console);
    locate(console, chosenRow, chosenCol);
    selection.timetableFile = entry(menu, chosen).datafile;
    selection.timetableTitle = entry(menu, chosen).description;
    return MenuExit::chosen;
  }
}

}  // namespace quaywise
