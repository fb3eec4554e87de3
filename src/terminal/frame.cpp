#include "terminal/frame.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "text/cp437.h"

// For tiparm alone, which fills in the parameters of a capability.
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace quaywise {

namespace {

using Line = std::array<Cell, screenCols>;

// PC colour order to the terminal's (ANSI) order: red and blue, cyan and
// brown swap.
constexpr int ansiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The longest run of unchanged cells that is written again rather than
// jumped over with a cursor move (which takes about as many bytes).
constexpr int shortGap = 4;

std::string filled(const std::string& cap, int a) {
  const char* bytes = cap.empty() ? nullptr : tiparm(cap.c_str(), a);
  return bytes != nullptr ? bytes : "";
}

std::string filled(const std::string& cap, int a, int b) {
  const char* bytes = cap.empty() ? nullptr : tiparm(cap.c_str(), a, b);
  return bytes != nullptr ? bytes : "";
}

bool colouring(const Capabilities& caps) { return caps.colours >= 8 && !caps.setaf.empty() && !caps.setab.empty(); }

Look lookof(const Capabilities& caps, int attr) {
  Look look;
  look.made = true;
  const int fg = attr & 15;
  const int bg = attr >> 4;
  if (!colouring(caps)) {
    // No colours: anything on a background stands out in reverse; the
    // light-cyan marks in reverse and bold.
    if (bg != 0) look.bytes += caps.rev;
    if (bg == 11 || fg >= 8) look.bytes += caps.bold;
    look.modes = !look.bytes.empty();
    return look;
  }
  int f = ansiColour[fg & 7];
  int b = ansiColour[bg & 7];
  if (caps.colours >= 16) {
    if (fg >= 8) f += 8;
    if (bg >= 8) b += 8;
  } else if (fg >= 8 && !caps.bold.empty()) {
    // Eight colours: a bright foreground is bold, a bright background its
    // dark twin (the PC showed background 11 as cyan, blinking).
    look.bytes += caps.bold;
    look.modes = true;
  }
  look.bytes += filled(caps.setaf, f);
  look.bytes += filled(caps.setab, b);
  return look;
}

const Look& lookfor(Frame& frame, int attr) {
  Look& look = frame.looks[static_cast<std::size_t>(attr)];
  if (!look.made) look = lookof(frame.caps, attr);
  return look;
}

void leavedrawing(Frame& frame, std::string& out) {
  if (frame.lineDrawing) out += frame.caps.rmacs;
  frame.lineDrawing = false;
}

void tonormal(Frame& frame, std::string& out) {
  leavedrawing(frame, out);
  if (frame.attr != normalAttr) out += frame.caps.sgr0;
  frame.attr = normalAttr;
}

void setattr(Frame& frame, std::string& out, int attr) {
  if (frame.attr == attr) return;
  // Colours replace colours; bold and reverse end only with sgr0.
  if (frame.attr == unknownAttr || (frame.attr != normalAttr && lookfor(frame, frame.attr).modes)) {
    leavedrawing(frame, out);
    out += frame.caps.sgr0;
  }
  out += lookfor(frame, attr).bytes;
  frame.attr = attr;
}

std::string address(Frame& frame, int row, int col) {
  if (row > screenRows || col > screenCols) return filled(frame.caps.cup, row, col);
  std::string& known = frame.addresses[static_cast<std::size_t>(row * (screenCols + 1) + col)];
  if (known.empty()) known = filled(frame.caps.cup, row, col);
  return known;
}

std::string erase(Frame& frame, int count) {
  std::string& known = frame.erases[static_cast<std::size_t>(count)];
  if (known.empty()) known = filled(frame.caps.ech, count);
  return known;
}

// Always an absolute address: between frames the cursor may have been moved
// by output from elsewhere.
void place(Frame& frame, std::string& out, int row, int col) {
  if (frame.row == row && frame.col == col) return;
  out += address(frame, row, col);
  frame.row = row;
  frame.col = col;
}

void putglyph(Frame& frame, std::string& out, std::uint8_t ch) {
  const Glyph& glyph = frame.glyphs[ch];
  if (glyph.drawing != frame.lineDrawing) {
    out += glyph.drawing ? frame.caps.smacs : frame.caps.rmacs;
    frame.lineDrawing = glyph.drawing;
  }
  if (glyph.length == 1) {
    out.push_back(glyph.bytes[0]);
  } else {
    out.append(glyph.bytes, glyph.length);
  }
}

Glyph glyphof(const Capabilities& caps, const std::array<char, 128>& drawing, std::uint8_t ch) {
  Glyph glyph{};
  std::string bytes;
  const char letter = cp437linedrawing(ch);
  const char drawn = letter != 0 ? drawing[static_cast<unsigned char>(letter) & 127] : 0;
  if (caps.unicode) {
    appendutf8(bytes, cp437glyph(ch));
  } else if (drawn != 0) {
    bytes = drawn;
    glyph.drawing = true;
  } else {
    bytes = cp437ascii(ch);
  }
  glyph.length = static_cast<std::uint8_t>(std::min(bytes.size(), sizeof glyph.bytes));
  std::memcpy(glyph.bytes, bytes.data(), glyph.length);
  return glyph;
}

// The last cell of a terminal on which writing it scrolls: written one cell
// to the left, then pushed into place by the cell before it, inserted.
void drawlastcell(Frame& frame, std::string& out, int row, int col, const Line& line) {
  const Capabilities& caps = frame.caps;
  const bool insertMode = !caps.smir.empty() && !caps.rmir.empty();
  if (col == 0 || (!insertMode && caps.ich1.empty() && caps.ich.empty())) return;
  place(frame, out, row, col - 1);
  setattr(frame, out, line[col].attr);
  putglyph(frame, out, line[col].ch);
  frame.col = col;
  place(frame, out, row, col - 1);
  setattr(frame, out, line[col - 1].attr);
  if (insertMode) {
    out += caps.smir;
    putglyph(frame, out, line[col - 1].ch);
    out += caps.rmir;
  } else {
    out += !caps.ich1.empty() ? caps.ich1 : filled(caps.ich, 1);
    putglyph(frame, out, line[col - 1].ch);
  }
  frame.col = col;
}

// The cells from one column to before another, written one after the other.
void drawspan(Frame& frame, std::string& out, int row, int from, int to, const Line& line) {
  const bool last = frame.lastCellScrolls && row == frame.terminalRows - 1 && to == frame.terminalCols;
  const int end = last ? to - 1 : to;
  if (from < end) {
    place(frame, out, row, from);
    for (int c = from; c < end; ++c) {
      const Cell cell = line[c];
      if (cell.attr != frame.attr) setattr(frame, out, cell.attr);
      putglyph(frame, out, cell.ch);
    }
    // After the last column the terminal's cursor may have wrapped or not.
    frame.col = end;
    if (end >= frame.terminalCols) frame.col = frame.row = -1;
  }
  if (last && from < to) drawlastcell(frame, out, row, to - 1, line);
}

// A blank that the terminal's erasing gives as it is: in the normal
// attributes, or in its colours where erasing takes the background colour.
bool erasable(Frame& frame, const Cell& cell) {
  if (cell.ch != ' ') return false;
  return lookfor(frame, cell.attr).bytes.empty() || (frame.caps.bce && colouring(frame.caps));
}

// Every cell of a row; runs of blanks go in one erase where that is shorter.
void drawwholerow(Frame& frame, std::string& out, const Line& line, int row, int cols) {
  const Capabilities& caps = frame.caps;
  int written = 0;
  int c = 0;
  while (c < cols) {
    if (!erasable(frame, line[c])) {
      ++c;
      continue;
    }
    int end = c + 1;
    while (end < cols && line[end] == line[c]) ++end;
    const auto run = static_cast<std::size_t>(end - c);
    if (end == cols && !caps.el.empty() && caps.el.size() < run) {
      // To the end of the terminal's line, beyond the model too.
      drawspan(frame, out, row, written, c, line);
      place(frame, out, row, c);
      setattr(frame, out, line[c].attr);
      out += caps.el;
      return;
    }
    if (end < cols && !caps.ech.empty()) {
      const std::string blanks = erase(frame, end - c);
      const std::string skip = address(frame, row, end);
      if (blanks.size() + skip.size() < run) {
        drawspan(frame, out, row, written, c, line);
        place(frame, out, row, c);
        setattr(frame, out, line[c].attr);
        out += blanks;
        out += skip;
        frame.col = end;
        written = end;
      }
    }
    c = end;
  }
  drawspan(frame, out, row, written, cols, line);
  if (frame.terminalCols > cols && !caps.el.empty()) {
    place(frame, out, row, cols);
    tonormal(frame, out);
    out += caps.el;
  }
}

// Every cell, and what lies beyond the model blank.
void drawwhole(Frame& frame, std::string& out, const Console& model, int rows, int cols) {
  const Capabilities& caps = frame.caps;
  const bool wider = frame.terminalCols > cols;
  const bool taller = frame.terminalRows > rows;
  if ((wider && caps.el.empty()) || (taller && caps.ed.empty())) out += caps.clear;
  // Blank rows at the bottom, in one attribute, go in one erase.
  int tail = rows;
  const Cell bottom = model.cells[static_cast<std::size_t>(rows - 1)][0];
  if (!caps.ed.empty() && erasable(frame, bottom)) {
    const auto blankrow = [&](const Line& line) {
      return std::all_of(line.begin(), line.begin() + cols, [&](const Cell& cell) { return cell == bottom; });
    };
    while (tail > 0 && blankrow(model.cells[static_cast<std::size_t>(tail - 1)])) --tail;
  }
  for (int r = 0; r < tail; ++r) drawwholerow(frame, out, model.cells[static_cast<std::size_t>(r)], r, cols);
  if (tail < rows) {
    place(frame, out, tail, 0);
    setattr(frame, out, bottom.attr);
    out += caps.ed;
  } else if (taller && !caps.ed.empty()) {
    place(frame, out, rows, 0);
    tonormal(frame, out);
    out += caps.ed;
  }
}

// The cells that changed since the last frame.
void drawchanges(Frame& frame, std::string& out, const Console& model, int rows, int cols) {
  // Most passes change a few cells of one row, or nothing.
  if (std::memcmp(&frame.shown, &model.cells, sizeof frame.shown) == 0) return;
  for (int r = 0; r < rows; ++r) {
    const Line& line = model.cells[static_cast<std::size_t>(r)];
    Line& seen = frame.shown[static_cast<std::size_t>(r)];
    if (std::memcmp(&line, &seen, sizeof line) == 0) continue;
    for (int c = 0; c < cols; ++c) {
      if (seen[c] == line[c]) continue;
      // A short run of unchanged cells costs less written again than
      // jumped over.
      const bool near = frame.row == r && frame.col < c && c - frame.col <= shortGap;
      drawspan(frame, out, r, near ? frame.col : c, c + 1, line);
    }
  }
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

void startframe(Frame& frame, const Capabilities& caps, int rows, int cols) {
  frame = Frame();
  frame.caps = caps;
  frame.terminalRows = rows;
  frame.terminalCols = cols;
  frame.cursorShown = false;
  frame.cursorHideable = !caps.civis.empty();
  frame.lastCellScrolls = caps.am && !caps.xenl;
  // The terminal's line-drawing letters (acsc), by curses' letter.
  std::array<char, 128> drawing{};
  if (!caps.smacs.empty() && !caps.rmacs.empty())
    for (std::size_t i = 0; i + 1 < caps.acsc.size(); i += 2)
      drawing[static_cast<unsigned char>(caps.acsc[i]) & 127] = caps.acsc[i + 1];
  for (int ch = 0; ch < 256; ++ch)
    frame.glyphs[static_cast<std::size_t>(ch)] = glyphof(caps, drawing, static_cast<std::uint8_t>(ch));
}

void repaint(Frame& frame) { frame.repaintAll = true; }

std::string present(Frame& frame, const Console& model) {
  const Capabilities& caps = frame.caps;
  const int rows = std::min(frame.terminalRows, screenRows);
  const int cols = std::min(frame.terminalCols, screenCols);
  const bool whole = frame.repaintAll || model.redraws != frame.redraws;
  frame.repaintAll = false;
  frame.redraws = model.redraws;
  const int leftRow = frame.row;
  const int leftCol = frame.col;
  frame.row = frame.col = -1;
  std::string out;
  if (whole) out.reserve(4096);
  // Hidden before anything is drawn, shown after; a whole frame says it
  // again, in case output from elsewhere changed it.
  if (!model.cursorVisible && (frame.cursorShown || whole)) {
    out += caps.civis;
    frame.cursorShown = false;
  }
  if (rows > 0 && cols > 0) {
    if (whole) {
      frame.attr = unknownAttr;
      tonormal(frame, out);
      drawwhole(frame, out, model, rows, cols);
    } else {
      drawchanges(frame, out, model, rows, cols);
    }
    frame.shown = model.cells;
  }
  tonormal(frame, out);
  // A hidden cursor is left wherever the drawing ended; one that cannot be
  // hidden waits at the start of the bottom row, which no screen uses.
  int wantRow = -1;
  int wantCol = -1;
  if (model.cursorVisible && model.row < rows && model.col < cols) {
    wantRow = model.row;
    wantCol = model.col;
  } else if (!model.cursorVisible && !frame.cursorHideable && rows > 0) {
    wantRow = rows - 1;
    wantCol = 0;
  }
  if (wantRow >= 0) {
    if (out.empty() && leftRow == wantRow && leftCol == wantCol) {
      frame.row = leftRow;
      frame.col = leftCol;
    } else {
      place(frame, out, wantRow, wantCol);
    }
  }
  if (model.cursorVisible && (!frame.cursorShown || whole)) {
    out += caps.cnorm;
    frame.cursorShown = true;
  }
  return out;
}

void leaveframe(Frame& frame) {
  std::string out;
  leavedrawing(frame, out);
  out += frame.caps.sgr0;
  writeall(out);
  frame.attr = unknownAttr;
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

}  // namespace quaywise
