/*
 * Runs the viewer as a state machine: runprogram builds one Run, startup fills in its directory,
 * start tick, day and menu file name, and menucycle hands the Run to runstate until State::end
 * comes back. Leaving a timetable leads to State::openMenu, so the menu file is read anew and not
 * just redrawn. Both error screens go on to State::endProgram, which shows the cursor again. Since
 * startup changes the directory before the first file is opened, a relative file name is looked up
 * there.
 */
#include "app/program.h"

#include "app/day.h"
#include "version/version.h"
#include "console/console.h"
#include "console/linefile.h"
#include "console/system.h"
#include "menu/menu.h"
#include "timetable/timetable.h"

namespace quaywise {

void enterhomedir(Host& host, ProgramState& program) {
  program.homeDir = homeplace(exename(host)).homeDir;
  // Its outcome is not looked at: on failure the current directory stays.
  if (!program.homeDir.empty()) setdir(program.homeDir);
}

void startup(Run& run, const ShortText& commandText) {
  enterhomedir(run.host, run.program);
  // Set once per run; selectionloop gets this same value each time the cycle comes back to the
  // menu.
  run.program.startTick = abs16(tickcount(run.host));
  textmode(run.console, TextMode::keep);
  cursoroff(run.console);
  run.day = findday(run.host);
  run.program.menuFileName = menufilename(commandText);
}

namespace {

void line(Console& console, const ShortText& text) {
  printtext(console, text);
  newline(console);
}

void newlines(Console& console, int n) {
  for (int i = 0; i < n; ++i) newline(console);
}

// Opens the menu file and reads it; the file is closed again at once.
State readmenu(Run& run) {
  // A failed open returns before readmenufile, so run.menu keeps what it held from an earlier
  // pass.
  LineFile file(run.program.menuFileName);
  if (file.iostatus() != IoStatus::ok) return State::menuError;
  readmenufile(run.menu, file);
  return State::drawMenu;
}

}  // namespace

const OpenError menuFileError{3, "     ", 1, "HRMPH!...  couldn't open menu file: "};
const OpenError timetableFileError{2, "      ", 2, "HRMPH!...  couldn't open file: "};

ShortText versionline() { return ShortText(versionof()) + "  by " + authorCredit; }

State openerror(Host& host, Console& console, const OpenError& screen, const ShortText& name) {
  beep(host);
  newlines(console, screen.linesBefore);
  line(console, screen.blanks);
  // line has already ended its row, so linesAfter counts empty rows: 1 on the menu file's screen,
  // 2 on a timetable's.
  newlines(console, screen.linesAfter);
  line(console, "ERROR:");
  newline(console);
  printtext(console, screen.message);
  line(console, name);
  line(console, versionline());
  newline(console);
  line(console, "Press [ENTER]");
  // An unattended display does not wait for ever: the menu's time-out ends it
  // as Enter does. The line typed is not used.
  readkeyline(host, console, menuTimeout);
  return State::endProgram;
}

State endprogram(Console& console) {
  cursoron(console);
  textmode(console, TextMode::clear);
  return State::end;
}

State runstate(Run& run, State state) {
  Host& host = run.host;
  Console& console = run.console;
  switch (state) {
    case State::openMenu:
      return readmenu(run);
    case State::menuError:
      return openerror(host, console, menuFileError, run.program.menuFileName);
    case State::drawMenu:
      drawmenu(host, console, run.menu, run.selection, run.day.dayName);
      return State::select;
    // A choice sets the timetable file that the next state opens; another exit from the menu ends
    // the program.
    case State::select:
      return selectionloop(host, console, run.menu, run.selection, run.previousTimeText, run.program.startTick) ==
                     MenuExit::chosen
                 ? State::openTimetable
                 : State::endProgram;
    case State::openTimetable:
      return readtimetable(host, console, run.timetable, run.selection.timetableFile) ? State::drawTimetable
                                                                                 : State::timetableError;
    case State::timetableError:
      return openerror(host, console, timetableFileError, run.selection.timetableFile);
    case State::drawTimetable:
      return drawtimetable(host, console, run.timetable, run.listing, run.day.dayName, weekendservice(run.day))
                 ? State::timetableKeys
                 : State::endProgram;
    case State::timetableKeys:
      return timetablekeys(host, console, run.timetable, run.selection.timetableFile, run.selection.timetableTitle) ==
                     TimetableExit::redraw
                 ? State::drawTimetable
                 : State::openMenu;
    case State::endProgram:
      return endprogram(console);
    case State::end:
      break;
  }
  // State::end gives itself back, so the function has an answer for all states, though menucycle
  // stops before passing it.
  return State::end;
}

int menucycle(Run& run, State from) {
  for (State state = from; state != State::end;) state = runstate(run, state);
  return 0;
}

int runprogram(Host& host, const ShortText& commandText) {
  Run run{host};
  startup(run, commandText);
  return menucycle(run);
}

}  // namespace quaywise
