// quaywise --board: the timetables of some menu entries on a screen nobody
// touches, at the clock's time, in turn, for as long as the program runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/program.h"
#include "console/system.h"
#include "timetable/board.h"

namespace quaywise {

// The keys a board takes at most: as many as the menu has entries.
constexpr int boardKeysLimit = 12;

struct Board {
  // In the order the keys were given.
  std::vector<BoardTimetable> timetables;
  int cycleSeconds = defaultCycle;
};

// The board's start-up before the terminal is taken: the program's own
// directory made current, the menu file read once and the keys looked up in
// it. False, with one line that says why, when the menu file cannot be read
// or a key is no entry's key.
bool planboard(Host& host, ProgramState& program, const Invocation& inv, Board& board, std::string& reason);

// Seconds since a fixed day for a reading of the clock, on across midnight.
std::int64_t boardseconds(const Moment& now);

// The board on the console, with the start-up of the screen, until a signal
// ends the program: no key and no time ends it.
[[noreturn]] void runboard(Host& host, Console& console, Board& board);

}  // namespace quaywise
