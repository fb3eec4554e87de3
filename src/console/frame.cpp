#include "console/frame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <cwchar>

#include "console/cp437.h"

// term.h names every terminal capability as a macro; it comes last.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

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

// Clears a larger terminal beyond curses' screen, once after a repaint:
// curses' own clear reaches only as far as its screen (and writes the last
// cell of it by shifting the row with an insert, which pushes one cell out).
void clearbeyond(const Frame& frame) {
  const bool wider = frame.terminalCols > COLS;
  const bool taller = frame.terminalRows > LINES;
  if (!wider && !taller) return;
  const char* cup = tigetstr("cup");
  if (!given(cup)) return;
  std::string bytes = unpadded(tigetstr("sgr0"));
  if (wider && given(tigetstr("el")))
    for (int r = 0; r < LINES; ++r) bytes += unpadded(tiparm(cup, r, COLS)) + unpadded(tigetstr("el"));
  if (taller && given(tigetstr("ed"))) bytes += unpadded(tiparm(cup, LINES, 0)) + unpadded(tigetstr("ed"));
  // Back to the colours curses left: pair 0, black on light grey.
  if (frame.colourCount >= 8) {
    if (const char* setaf = tigetstr("setaf"); given(setaf)) bytes += unpadded(tiparm(setaf, COLOR_BLACK));
    if (const char* setab = tigetstr("setab"); given(setab)) bytes += unpadded(tiparm(setab, COLOR_WHITE));
  }
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
  // Curses no longer knows where the cursor is: it is placed anew.
  mvcur(-1, -1, 0, 0);
}

}  // namespace

bool given(const char* cap) { return cap != nullptr && cap != reinterpret_cast<char*>(-1); }

std::string unpadded(const char* cap) {
  std::string bytes;
  if (!given(cap)) return bytes;
  for (const char* p = cap; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    bytes += *p;
  }
  return bytes;
}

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
  // Curses' screen is the model's size at most (and a margin kept blank).
  const int rows = std::min(LINES, screenRows);
  const int cols = std::min(COLS, screenCols);
  bool changed = frame.repaintAll || frame.keypadLost || !frame.broughtBack;
  // Most passes change a few cells of one row, or nothing.
  if (frame.repaintAll || std::memcmp(&frame.shown, &model.cells, sizeof frame.shown) != 0) {
    if (frame.repaintAll) {
      // The margin beyond the model, within curses' screen.
      for (int r = 0; r < LINES; ++r)
        for (int c = r < rows ? cols : 0; c < COLS; ++c) drawcell(frame, r, c, Cell{});
    }
    for (int r = 0; r < rows; ++r) {
      const auto& line = model.cells[r];
      auto& seen = frame.shown[r];
      if (!frame.repaintAll && std::memcmp(&line, &seen, sizeof line) == 0) continue;
      for (int c = 0; c < cols; ++c) {
        if (frame.repaintAll || !(seen[c] == line[c])) {
          drawcell(frame, r, c, line[c]);
          seen[c] = line[c];
          changed = true;
        }
      }
    }
  }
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
  if (frame.repaintAll) clearbeyond(frame);
  frame.repaintAll = false;
  if (frame.keypadLost) {
    keypad(stdscr, TRUE);
    frame.keypadLost = false;
  }
}

}  // namespace quaywise
