// The program's top level: start-up, the main cycle between the menu and the
// timetable screen, the error screen of a file that cannot be opened, and
// the end.
#pragma once

#include <cstdint>
#include <string>

#include "app/day.h"
#include "console/console.h"
#include "console/host.h"
#include "text/shorttext.h"
#include "menu/menu.h"
#include "timetable/timetable.h"

namespace quaywise {

struct ProgramState {
  // The program's directory; an ordinary string, since a path may be longer
  // than a text holds.
  std::string homeDir;
  std::int16_t startTick = 0;
  ShortText menuFileName;
};

// Everything one run of the program keeps, handed from step to step of the
// main cycle; a fresh one is the state before a run on its host.
struct Run {
  explicit Run(Host& on) : host(on) {}

  Host& host;
  Console console;
  ProgramState program;
  Day day;
  // The clock line's text drawn last.
  ShortText previousTimeText;
  MenuData menu;
  MenuSelection selection;
  TimetableData timetable;
  Listing listing;
};

// The states of the main cycle; each step gives the next one.
enum class State {
  openMenu,
  menuError,
  drawMenu,
  select,
  openTimetable,
  timetableError,
  drawTimetable,
  timetableKeys,
  endProgram,
  end,
};

// Start-up, with the text that followed the program's name.
void startup(Run& run, const ShortText& commandText);
// The program's own directory made current.
void enterhomedir(Host& host, ProgramState& program);

// The error screen of a file that cannot be opened, written from wherever
// the cursor stands; the two screens differ only in these.
struct OpenError {
  int linesBefore;
  const char* blanks;
  int linesAfter;
  const char* message;
};
extern const OpenError menuFileError;
extern const OpenError timetableFileError;
State openerror(Host& host, Console& console, const OpenError& screen, const ShortText& name);

// The version line of the error screens.
ShortText versionline();
// Ends the program: the cursor shown and the console set up afresh.
State endprogram(Console& console);
// One step of the main cycle; the state after it.
State runstate(Run& run, State state);
// Runs the cycle from a state (at first the open of the menu file) until the
// end; the exit status.
int menucycle(Run& run, State from = State::openMenu);

// Start-up and the main cycle on a host; the exit status.
int runprogram(Host& host, const ShortText& commandText);

}  // namespace quaywise
