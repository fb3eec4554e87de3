// The frame output: shows a console model on the terminal from the terminal
// description's own sequences, in one write a frame (curses keeps the
// modes). A frame writes the cells that changed; a whole frame
// (the screen drawn anew) writes every cell, so that what reached the terminal
// from elsewhere is written over. Every frame starts at an absolute cursor
// address and leaves the terminal in its normal attributes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/console.h"

namespace quaywise {

// What the frame output uses of a terminal description: its strings (those
// with parameters as the description has them, without padding) and flags.
struct Capabilities {
  std::string cup;
  std::string sgr0, setaf, setab, bold, rev;
  int colours = 0;
  std::string civis, cnorm;
  std::string el, ed, ech, clear;
  std::string smacs, rmacs, acsc;
  std::string smir, rmir, ich1, ich;
  // Automatic margins; the newline glitch (the cursor stays in the last
  // column until the next character); erasing in the background colour.
  bool am = false;
  bool xenl = false;
  bool bce = false;
  // The locale speaks UTF-8: glyphs as themselves, else line drawing and ASCII.
  bool unicode = false;
};

// How an attribute byte is shown, from the normal attributes: its sequence,
// and whether that sets modes (bold, reverse) that only sgr0 ends.
struct Look {
  bool made = false;
  bool modes = false;
  std::string bytes;
};

struct Glyph {
  char bytes[3];
  std::uint8_t length;
  bool drawing;
};

struct Frame {
  Capabilities caps;
  // What the terminal shows now, as far as the model reaches.
  std::array<std::array<Cell, screenCols>, screenRows> shown{};
  // The next frame is a whole one; the model's count of redraws at the last.
  bool repaintAll = true;
  std::uint32_t redraws = 0;
  bool cursorShown = true;
  // A cursor that cannot be hidden waits at the start of the bottom row.
  bool cursorHideable = true;
  // The terminal's size (the part of the model drawn is what fits).
  int terminalRows = 0;
  int terminalCols = 0;
  // Where the terminal's cursor is (-1: not known), the attribute byte last
  // set (or one of the values below), and whether the line-drawing set is on.
  int row = -1;
  int col = -1;
  int attr = -1;
  bool lineDrawing = false;
  std::array<Look, 256> looks;
  // The cursor address of every cell of the model (and of the row and the
  // column just past it), and the erase of every count, each made once.
  std::array<std::string, (screenRows + 1) * (screenCols + 1)> addresses;
  std::array<std::string, screenCols + 1> erases;
  // The bytes of each character's glyph: UTF-8, or a letter of the
  // terminal's line-drawing set, or ASCII.
  std::array<Glyph, 256> glyphs{};
  // Writing the last cell scrolls the terminal (automatic margins without
  // the newline glitch): that cell is put in by inserting, where it can be.
  bool lastCellScrolls = false;
};

// Frame::attr when the attributes are not known, and when they are normal.
constexpr int unknownAttr = -1;
constexpr int normalAttr = 256;

// Whether the terminal description has the capability.
bool given(const char* cap);
// A capability as the terminal is to receive it, without the padding
// ("$<50>") that only slow serial lines need.
std::string unpadded(const char* cap);

// A frame for a terminal of that size, its cursor already hidden.
void startframe(Frame& frame, const Capabilities& caps, int rows, int cols);
// The next frame is a whole one, whatever the model says.
void repaint(Frame& frame);
// The bytes that show the model: every cell when the model was drawn anew
// (its count of redraws moved) or a repaint is due, else the cells that
// changed; then the cursor.
std::string present(Frame& frame, const Console& model);
// Normal attributes again, before curses gives the terminal back.
void leaveframe(Frame& frame);
// Writes the bytes to the terminal, all of them unless it fails.
void writeall(const std::string& bytes);

}  // namespace quaywise
