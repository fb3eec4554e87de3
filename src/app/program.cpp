#include "app/program.h"

#include "app/day.h"
#include "app/version.h"
#include "console/console.h"
#include "console/linefile.h"
#include "console/system.h"
#include "menu/clockline.h"
#include "menu/menu.h"
#include "timetable/timetable.h"

namespace quaywise {

ProgramState program;

void enterhomedir() {
  const HomePlace home = homeplace(exename());
  program.programPath = home.programPath;
  program.homeDrive = home.homeDrive;
  program.homeDir = home.homeDir;
  setdrive(ShortText(program.homeDrive));
  if (!program.homeDir.empty()) setdir(program.homeDir);
}

void startup(const ShortText& commandText) {
  enterhomedir();
  program.startTick = abs16(tickcount());
  textmode(TextMode::keep);
  cursoroff();
  findday();
  program.menuFileName = menufilename(commandText);
}

namespace {

void line(const ShortText& text) {
  printtext(text);
  newline();
}

void newlines(int n) {
  for (int i = 0; i < n; ++i) newline();
}

}  // namespace

const OpenError menuFileError{3, "     ", 1, "HRMPH!...  couldn't open menu file: "};
const OpenError timetableFileError{2, "      ", 2, "HRMPH!...  couldn't open file: "};

ShortText versionline() { return ShortText(versionof()) + "  by " + authorCredit; }

State openerror(const OpenError& screen, const ShortText& name) {
  beep();
  newlines(screen.linesBefore);
  line(screen.blanks);
  newlines(screen.linesAfter);
  line("ERROR:");
  newline();
  printtext(screen.message);
  line(name);
  line(versionline());
  newline();
  line("Press [ENTER]");
  // An unattended display does not wait for ever: the menu's time-out ends it as Enter does.
  program.workText = readkeyline(menuTimeout);
  return State::endProgram;
}

State endprogram() {
  cursoron();
  textmode(TextMode::clear);
  return State::end;
}

State runstate(State state, const ShortText& menuFileName) {
  switch (state) {
    case State::openMenu:
      fileopen(menuFileName);
      return iostatus > 0 ? State::menuError : State::readMenu;
    case State::menuError:
      return openerror(menuFileError, menuFileName);
    case State::readMenu:
      readmenufile();
      return State::drawMenu;
    case State::drawMenu:
      drawmenu(dayName);
      return State::select;
    case State::select:
      return selectionloop(program.startTick) == MenuExit::chosen ? State::openTimetable : State::endProgram;
    case State::openTimetable:
      return readtimetable(selection.timetableFile) ? State::drawTimetable : State::timetableError;
    case State::timetableError:
      return openerror(timetableFileError, selection.timetableFile);
    case State::drawTimetable:
      return drawtimetable(dayName, weekendFlag) ? State::timetableKeys : State::endProgram;
    case State::timetableKeys:
      return timetablekeys(selection.timetableFile, selection.timetableTitle) == TimetableExit::redraw
                 ? State::drawTimetable
                 : State::openMenu;
    case State::endProgram:
      return endprogram();
    case State::end:
      break;
  }
  return State::end;
}

int menucycle(const ShortText& menuFileName, State from) {
  for (State state = from; state != State::end;) state = runstate(state, menuFileName);
  return 0;
}

int runprogram(const ShortText& commandText) {
  startup(commandText);
  return menucycle(program.menuFileName);
}

void resetprogram() {
  program = ProgramState();
  resetconsole();
  resetlinefile();
  resetclockline();
  resetday();
  resetmenu();
  resettimetable();
}

}  // namespace quaywise
