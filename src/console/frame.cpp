#include "console/frame.h"

#include <cstdint>
#include <cwchar>

#include "console/cp437.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace quaywise {

namespace {

// PC colour order to curses order: red and blue, cyan and brown swap.
constexpr short cursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

attr_t attributesof(Frame& frame, std::uint8_t attr, short& pair) {
  const int fg = attr & 15;
  const int bg = attr >> 4;
  pair = 0;
  if (frame.colourCount < 8) {
    // No colours: anything on a background stands out in reverse; the
    // light-cyan marks in reverse and bold.
    attr_t a = A_NORMAL;
    if (bg != 0) a |= A_REVERSE;
    if (bg == 11 || fg >= 8) a |= A_BOLD;
    return a;
  }
  attr_t a = A_NORMAL;
  short f = cursesColour[fg & 7];
  short b = cursesColour[bg & 7];
  if (frame.colourCount >= 16) {
    if (fg >= 8) f = static_cast<short>(f + 8);
    if (bg >= 8) b = static_cast<short>(b + 8);
  } else if (fg >= 8) {
    a |= A_BOLD;
  }
  // Black on light grey, the colours of the clock, is colour pair 0: ncurses
  // puts the terminal back to pair 0 after every update, so a tick of the
  // clock costs the changed digits and no colour changes.
  if (f == COLOR_BLACK && b == COLOR_WHITE) return a;
  if (frame.pairOf[attr] == 0 && frame.pairsUsed + 1 < COLOR_PAIRS) {
    ++frame.pairsUsed;
    init_pair(frame.pairsUsed, f, b);
    frame.pairOf[attr] = frame.pairsUsed;
  }
  pair = frame.pairOf[attr];
  return a;
}

void drawcell(Frame& frame, int row, int col, const Cell& cell) {
  short pair = 0;
  const attr_t a = attributesof(frame, cell.attr, pair);
  cchar_t cc;
  if (frame.unicode) {
    wchar_t text[2] = {static_cast<wchar_t>(cp437glyph(cell.ch)), L'\0'};
    setcchar(&cc, text, a, pair, nullptr);
    mvadd_wch(row, col, &cc);
  } else if (const char letter = cp437linedrawing(cell.ch); letter != 0) {
    mvaddch(row, col, NCURSES_ACS(letter) | a | COLOR_PAIR(pair));
  } else {
    mvaddch(row, col, static_cast<chtype>(static_cast<unsigned char>(cp437ascii(cell.ch))) | a | COLOR_PAIR(pair));
  }
}

}  // namespace

Frame startframe(bool unicode, int colourCount) {
  Frame frame;
  frame.unicode = unicode;
  frame.colourCount = colourCount;
  frame.cursorShown = false;
  return frame;
}

void repaint(Frame& frame) {
  frame.repaintAll = true;
  clearok(curscr, TRUE);
}

void present(Frame& frame, const Console& model) {
  const int rows = LINES;
  const int cols = COLS;
  bool changed = frame.repaintAll || frame.keypadLost || !frame.broughtBack;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      if (r >= screenRows || c >= screenCols) {
        // Beyond the 80 by 25 screen a larger terminal stays blank.
        if (frame.repaintAll) drawcell(frame, r, c, Cell{});
        continue;
      }
      const Cell& cell = model.cells[r][c];
      if (frame.repaintAll || !(frame.shown[r][c] == cell)) {
        drawcell(frame, r, c, cell);
        frame.shown[r][c] = cell;
        changed = true;
      }
    }
  frame.repaintAll = false;
  if (model.cursorVisible != frame.cursorShown) {
    curs_set(model.cursorVisible ? 1 : 0);
    frame.cursorShown = model.cursorVisible;
    changed = true;
  }
  // A hidden cursor is left wherever the drawing ended.
  leaveok(stdscr, model.cursorVisible ? FALSE : TRUE);
  if (model.cursorVisible && model.row < rows && model.col < cols) {
    move(model.row, model.col);
    changed = true;
  }
  // Most idle passes change nothing.
  if (!changed) return;
  if (!frame.broughtBack) {
    endwin();
    frame.broughtBack = true;
    frame.keypadLost = true;
  }
  refresh();
  if (frame.keypadLost) {
    keypad(stdscr, TRUE);
    frame.keypadLost = false;
  }
}

}  // namespace quaywise
