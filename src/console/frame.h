// The frame output: shows a console model on the curses screen, with the
// PC colours as curses colour pairs, drawing only what changed since the
// last frame and sending each frame out in one write.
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
  bool unicode = false;
  int colourCount = 0;
  std::array<short, 256> pairOf{};
  short pairsUsed = 0;
  // ncurses writes out its buffer after every cursor move until it has once
  // come back from endwin; the first frame is drawn by such a comeback, so
  // that every frame after it goes out in one write.
  bool broughtBack = false;
  // Coming back from endwin leaves the keypad in its normal mode, in which
  // the arrow keys send other sequences than the ones curses looks for.
  bool keypadLost = false;
  // The terminal's own size, which may be larger than curses' screen.
  int terminalRows = 0;
  int terminalCols = 0;
};

// Whether the terminal description has the capability.
bool given(const char* cap);
// A capability as the terminal is to receive it, without the padding
// ("$<50>") that only slow serial lines need.
std::string unpadded(const char* cap);

// A frame for a freshly started curses screen.
Frame startframe(bool unicode, int colourCount);
// The next present draws every cell, on a screen cleared first.
void repaint(Frame& frame);
// Shows the model: the cells that changed, the cursor.
void present(Frame& frame, const Console& model);

}  // namespace quaywise
