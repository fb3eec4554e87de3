// The 25 by 80 text console: cells of a code-page-437 character and an
// attribute byte, a cursor, the current attribute and the extended-key flag.
// Screens change it only through the operations below; a host shows it.
#pragma once

#include <array>
#include <cstdint>

#include "console/shorttext.h"

namespace quaywise {

constexpr int screenRows = 25;
constexpr int screenCols = 80;

// The keys the screens know by their codes: the scan codes of the Up and
// Down arrows (with the extended-key flag), and the characters of Enter and Esc.
constexpr int upScan = 72;
constexpr int downScan = 80;
constexpr int enterChar = 13;
constexpr int escChar = 27;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Console {
  std::array<std::array<Cell, screenCols>, screenRows> cells{};
  int row = 0;
  int col = 0;
  std::uint8_t attr = 7;
  int extendedKey = 0;
  bool cursorVisible = true;
};

extern Console console;

enum class TextMode { keep, clear };

void textmode(TextMode mode);
void clearscreen();
void locate(int row, int col);
void setcolor(int foreground, int background);
void printtext(const ShortText& text);
void newline();
void beep();
ShortText pollkey();
// A line typed up to Enter, echoed. With a limit above 0 it gives up, with
// what was typed, once that many ticks have passed (folded as every tick
// reading is).
ShortText readkeyline(int limit = 0);
void cursoroff();
void cursoron();

// Shows the console and sleeps until a key, the next second or the given
// number of ticks (an idle pass of a polling loop).
void idlewait(int ticks = 0);

// A fresh console, as at the start of a run.
void resetconsole();

}  // namespace quaywise
