// The program's top level: start-up, the main cycle between the menu and the
// timetable screen, the menu-file error screen and the end.
#pragma once

#include <cstdint>
#include <string>

#include "console/shorttext.h"

namespace quaywise {

struct ProgramState {
  // The program's file, then its directory; ordinary strings, since a path
  // may be longer than a text holds.
  std::string programPath;
  std::string homeDrive;
  std::string homeDir;
  std::int16_t startTick = 0;
  ShortText menuFileName;
  ShortText workText;
};

extern ProgramState program;

// The states of the main cycle; each screen returns the next one.
enum class State {
  openMenu,
  menuError,
  readMenu,
  drawMenu,
  select,
  openTimetable,
  drawTimetable,
  timetableKeys,
  end,
};

extern const char* const versionLine;

void startup();
// The two steps of the start-up that find the files: the program's own
// directory made current, and the menu file name from the command line.
void enterhomedir();
void takemenufilename();
State menufileerror();
// Returns the state after the end.
State endprogram();
// Runs the cycle from the open of the menu file until the end; the exit status.
int menucycle();

// Start-up and the main cycle; the exit status.
int runprogram();

// Every program-wide value back to its state before a run.
void resetprogram();

}  // namespace quaywise
