// The frame output: shows a console model on the terminal, writing only
// what changed since the last frame, in one write, from the terminal
// description's own sequences (curses keeps the modes).
#pragma once

#include <array>
#include <string>

#include "console/console.h"

namespace quaywise {

struct Frame {
  // What the terminal shows now, as far as the model reaches.
  std::array<std::array<Cell, screenCols>, screenRows> shown{};
  bool repaintAll = true;
  bool cursorShown = true;
  // A cursor that cannot be hidden waits at the start of the bottom row.
  bool cursorHideable = true;
  bool unicode = false;
  int colourCount = 0;
  // The terminal's size (the part of the model drawn is what fits).
  int terminalRows = 0;
  int terminalCols = 0;
  // Where the terminal's cursor is (-1: not known), its attribute byte as
  // last set (-1: not known), and whether the line-drawing set is on.
  int row = -1;
  int col = -1;
  int attr = -1;
  bool lineDrawing = false;
  // The sequence of each attribute byte's colours, made once.
  std::array<std::string, 256> colours;
  // The terminal's line-drawing letters (acsc), by curses' letter, and the
  // sequences used on every frame.
  std::array<char, 128> drawing{};
  std::string sgr0, smacs, rmacs, clear, back, home;
  // Writing the last cell scrolls the terminal (automatic margins without
  // the newline glitch): that cell is left as it is.
  bool lastCellScrolls = false;
};

// Whether the terminal description has the capability.
bool given(const char* cap);
// A capability as the terminal is to receive it, without the padding
// ("$<50>") that only slow serial lines need.
std::string unpadded(const char* cap);

// A frame for the terminal set up by curses.
void startframe(Frame& frame, bool unicode, int rows, int cols);
// The next present clears the terminal and draws every cell.
void repaint(Frame& frame);
// Shows the model: the cells that changed, the cursor.
void present(Frame& frame, const Console& model);
// Normal attributes again, before curses gives the terminal back.
void leaveframe(Frame& frame);

}  // namespace quaywise
