/*
 * Keeps a text screen as a grid of character cells plus a cursor and a current colour, and reads
 * keys through the host. Printing writes into the cells at the cursor, wrapping at the right edge
 * and scrolling at the bottom. Line input echoes through the same printing path, so typed text
 * wraps and scrolls as printed text does.
 */
#include "console/console.h"

#include "console/host.h"
#include "console/system.h"

namespace quaywise {

namespace {

void blankall(Console& console) {
  for (auto& line : console.cells) line.fill(Cell{});
  touchscreen(console);
}

void scrollup(Console& console) {
  // Top to bottom matters: each row is copied up before it is overwritten itself.
  for (int r = 1; r < screenRows; ++r) console.cells[r - 1] = console.cells[r];
  console.cells[screenRows - 1].fill(Cell{});
}

}  // namespace

void textmode(Console& console, TextMode mode) {
  // Any other mode only homes the cursor, leaving cells, colour and cursor visibility alone.
  if (mode == TextMode::clear) {
    blankall(console);
    console.attr = 7;
    console.cursorVisible = true;
  }
  console.row = 0;
  console.col = 0;
}

void clearscreen(Console& console) {
  blankall(console);
  console.row = 0;
  console.col = 0;
}

void touchscreen(Console& console) { ++console.redraws; }

void locate(Console& console, int row, int col) {
  // Masking keeps coordinates within 0 to 255, so -1 becomes 255 rather than a negative index.
  console.row = row & 255;
  console.col = col & 255;
}

void setcolor(Console& console, int foreground, int background) {
  // Background fills the high four bits: background 1 with foreground 14 gives 30.
  console.attr = static_cast<std::uint8_t>((background & 15) * 16 + (foreground & 15));
}

void printtext(Console& console, const ShortText& text) {
  for (int i = 0; i < text.length(); ++i) {
    // A cursor placed off the screen writes nothing until it wraps back on.
    if (console.row < screenRows && console.col < screenCols)
      console.cells[console.row][console.col] = Cell{text.at(i), console.attr};
    ++console.col;
    if (console.col >= screenCols) {
      console.col = 0;
      ++console.row;
      if (console.row >= screenRows) {
        scrollup(console);
        console.row = screenRows - 1;
      }
    }
  }
}

void newline(Console& console) {
  console.col = 0;
  if (console.row >= screenRows - 1) {
    scrollup(console);
    console.row = screenRows - 1;
  } else {
    ++console.row;
  }
}

void beep(Host& host) { host.beep(); }

ShortText pollkey(Host& host, Console& console) {
  // Reset on every poll, so 1 afterwards means the returned character is a scan code.
  console.extendedKey = 0;
  HostKey key;
  if (!host.takekey(key)) return {};
  if (key.ch != 0) return chartext(key.ch);
  console.extendedKey = 1;
  return chartext(key.scan);
}

ShortText readkeyline(Host& host, Console& console, int limit) {
  const std::int16_t start = abs16(tickcount(host));
  HostKey key;
  // Discards keys pressed before the prompt.
  while (host.takekey(key)) {
  }
  ShortText line;
  for (;;) {
    if (!host.takekey(key)) {
      if (limit <= 0) {
        host.waitkey(console);
        continue;
      }
      const std::int16_t elapsed = abs16(sub16(start, abs16(tickcount(host))));
      // The limit covers the whole line, not each key; on expiry the partial text is returned just
      // as Enter would return it.
      if (elapsed >= limit) return line;
      host.idle(console, limit - elapsed);
      continue;
    }
    if (key.ch == 13) return line;
    if (key.ch == 8) {
      if (line.empty()) continue;
      line.truncate(line.length() - 1);
      if (console.col > 0) {
        --console.col;
      } else if (console.row > 0) {
        --console.row;
        console.col = screenCols - 1;
      }
      // Printing the blank advances the cursor, so its position is saved and put back.
      const int row = console.row;
      const int col = console.col;
      printtext(console, " ");
      console.row = row;
      console.col = col;
      continue;
    }
    if (key.ch == 0 || line.length() >= 79) continue;
    line.append(key.ch);
    printtext(console, chartext(key.ch));
  }
}

void cursoroff(Console& console) { console.cursorVisible = false; }
void cursoron(Console& console) { console.cursorVisible = true; }

void idlewait(Host& host, const Console& console, int ticks) { host.idle(console, ticks); }

}  // namespace quaywise
