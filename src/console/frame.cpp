#include "console/frame.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>

#include "console/cp437.h"

// term.h names every terminal capability as a macro; it comes last.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace quaywise {

namespace {

// PC colour order to the terminal's (ANSI) order: red and blue, cyan and
// brown swap.
constexpr int ansiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int clockColours = 0x70;
// The longest run of unchanged cells that is written again rather than
// jumped over with a cursor move (which takes about as many bytes).
constexpr int shortGap = 4;

std::string cap(const char* name) { return unpadded(tigetstr(name)); }

// The sequence that sets an attribute byte, from the normal attributes.
std::string colourof(const Frame& frame, int attr) {
  const int fg = attr & 15;
  const int bg = attr >> 4;
  std::string bytes = cap("sgr0");
  const char* setaf = tigetstr("setaf");
  const char* setab = tigetstr("setab");
  if (frame.colourCount < 8 || !given(setaf) || !given(setab)) {
    // No colours: anything on a background stands out in reverse; the
    // light-cyan marks in reverse and bold.
    if (bg != 0) bytes += cap("rev");
    if (bg == 11 || fg >= 8) bytes += cap("bold");
    return bytes;
  }
  int f = ansiColour[fg & 7];
  int b = ansiColour[bg & 7];
  if (frame.colourCount >= 16) {
    if (fg >= 8) f += 8;
    if (bg >= 8) b += 8;
  } else if (fg >= 8) {
    // Eight colours: a bright foreground is bold, a bright background its
    // dark twin (the PC showed background 11 as cyan, blinking).
    bytes += cap("bold");
  }
  bytes += unpadded(tiparm(setaf, f));
  bytes += unpadded(tiparm(setab, b));
  return bytes;
}

void writeall(const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, p, left);
    if (written > 0) {
      p += written;
      left -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

void place(Frame& frame, std::string& out, int row, int col) {
  if (frame.row == row && frame.col == col) return;
  if (frame.row == row && frame.col > col && frame.col - col <= 4 && !frame.back.empty()) {
    // A few cells back on the same row, as for the next tick of the clock.
    for (int k = col; k < frame.col; ++k) out += frame.back;
  } else if (frame.row == row && col == 0 && !frame.home.empty()) {
    out += frame.home;
  } else {
    out += unpadded(tiparm(tigetstr("cup"), row, col));
  }
  frame.row = row;
  frame.col = col;
}

void drawcell(Frame& frame, std::string& out, int row, int col, const Cell& cell) {
  if (frame.lastCellScrolls && row == frame.terminalRows - 1 && col == frame.terminalCols - 1) return;
  place(frame, out, row, col);
  if (frame.attr != cell.attr) {
    std::string& seq = frame.colours[cell.attr];
    if (seq.empty()) seq = colourof(frame, cell.attr);
    out += seq;
    frame.attr = cell.attr;
    // sgr0 may also leave the line-drawing set.
    frame.lineDrawing = false;
  }
  if (frame.unicode) {
    appendutf8(out, cp437glyph(cell.ch));
  } else {
    const char letter = cp437linedrawing(cell.ch);
    const char drawn = letter != 0 ? frame.drawing[static_cast<unsigned char>(letter) & 127] : 0;
    if (drawn != 0) {
      if (!frame.lineDrawing) out += frame.smacs;
      frame.lineDrawing = true;
      out += drawn;
    } else {
      if (frame.lineDrawing) out += frame.rmacs;
      frame.lineDrawing = false;
      out += cp437ascii(cell.ch);
    }
  }
  // After the last column the terminal's cursor may have wrapped or not.
  if (++frame.col >= frame.terminalCols) frame.col = frame.row = -1;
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

void startframe(Frame& frame, bool unicode, int rows, int cols) {
  frame = Frame();
  frame.unicode = unicode;
  frame.colourCount = std::max(tigetnum("colors"), 0);
  frame.terminalRows = rows;
  frame.terminalCols = cols;
  frame.cursorShown = false;
  frame.sgr0 = cap("sgr0");
  frame.smacs = cap("smacs");
  frame.rmacs = cap("rmacs");
  frame.clear = cap("clear");
  frame.back = cap("cub1");
  frame.home = cap("cr");
  frame.lastCellScrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  const char* acsc = tigetstr("acsc");
  if (given(acsc) && given(tigetstr("smacs")) && given(tigetstr("rmacs")))
    for (const char* p = acsc; p[0] != '\0' && p[1] != '\0'; p += 2) frame.drawing[p[0] & 127] = p[1];
}

void repaint(Frame& frame) { frame.repaintAll = true; }

void present(Frame& frame, const Console& model) {
  const int rows = std::min(frame.terminalRows, screenRows);
  const int cols = std::min(frame.terminalCols, screenCols);
  std::string out;
  if (frame.repaintAll) {
    // The whole terminal blank, then every cell of the model that fits.
    out = frame.sgr0 + frame.clear;
    frame.row = frame.col = 0;
    frame.attr = -1;
    frame.lineDrawing = false;
  }
  // Most passes change a few cells of one row, or nothing.
  if (frame.repaintAll || std::memcmp(&frame.shown, &model.cells, sizeof frame.shown) != 0) {
    for (int r = 0; r < rows; ++r) {
      const auto& line = model.cells[r];
      auto& seen = frame.shown[r];
      if (!frame.repaintAll && std::memcmp(&line, &seen, sizeof line) == 0) continue;
      for (int c = 0; c < cols; ++c) {
        if (frame.repaintAll || !(seen[c] == line[c])) {
          // A short run of unchanged cells costs less written again than
          // jumped over.
          if (frame.row == r && frame.col < c && c - frame.col <= shortGap)
            for (int k = frame.col; k < c; ++k) drawcell(frame, out, r, k, line[k]);
          drawcell(frame, out, r, c, line[c]);
          seen[c] = line[c];
        }
      }
    }
    if (frame.lineDrawing) out += frame.rmacs;
    frame.lineDrawing = false;
    // Between frames the terminal keeps the clock's colours, black on
    // light grey: a tick of the clock then costs the changed digits alone.
    if (frame.attr != clockColours) {
      std::string& seq = frame.colours[clockColours];
      if (seq.empty()) seq = colourof(frame, clockColours);
      out += seq;
      frame.attr = clockColours;
    }
  }
  frame.repaintAll = false;
  // A hidden cursor is left wherever the drawing ended.
  if (model.cursorVisible && model.row < rows && model.col < cols) place(frame, out, model.row, model.col);
  writeall(out);
  if (model.cursorVisible != frame.cursorShown) {
    curs_set(model.cursorVisible ? 1 : 0);
    frame.cursorShown = model.cursorVisible;
  }
}

void leaveframe(Frame& frame) {
  std::string out;
  if (frame.lineDrawing) out += frame.rmacs;
  out += frame.sgr0;
  writeall(out);
  frame.attr = -1;
  frame.lineDrawing = false;
}

}  // namespace quaywise
