// The 25 by 80 text console: cells of a code-page-437 character and an
// attribute byte, a cursor, the current attribute and the extended-key flag.
// Screens change it only through the operations below; a host shows it and
// gives the keys, which the operations that take one read through it.
#pragma once

#include <array>
#include <cstdint>

#include "text/shorttext.h"

namespace quaywise {

class Host;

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

// The console of one run; a fresh one is blank with the cursor at the top left.
struct Console {
  std::array<std::array<Cell, screenCols>, screenRows> cells{};
  int row = 0;
  int col = 0;
  std::uint8_t attr = 7;
  int extendedKey = 0;
  bool cursorVisible = true;
  // Counts the times the screen was drawn anew (cleared, or touched whole):
  // a host that sees it move writes every cell again, so that what reached
  // the terminal from elsewhere is written over.
  std::uint32_t redraws = 0;
};

enum class TextMode { keep, clear };

void textmode(Console& console, TextMode mode);
void clearscreen(Console& console);
// The next show writes every cell again, as after clearscreen, but the
// cells stay as they are.
void touchscreen(Console& console);
void locate(Console& console, int row, int col);
void setcolor(Console& console, int foreground, int background);
void printtext(Console& console, const ShortText& text);
void newline(Console& console);
void beep(Host& host);
ShortText pollkey(Host& host, Console& console);
// A line typed up to Enter, echoed. With a limit above 0 it gives up, with
// what was typed, once that many ticks have passed (folded as every tick
// reading is).
ShortText readkeyline(Host& host, Console& console, int limit = 0);
void cursoroff(Console& console);
void cursoron(Console& console);

// Shows the console and sleeps until a key, the next second or the given
// number of ticks (an idle pass of a polling loop).
void idlewait(Host& host, const Console& console, int ticks = 0);

}  // namespace quaywise
