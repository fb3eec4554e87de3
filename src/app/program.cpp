#include "app/program.h"

#include "app/clockline.h"
#include "app/day.h"
#include "console/console.h"
#include "console/linefile.h"
#include "console/system.h"
#include "menu/menu.h"
#include "timetable/timetable.h"

namespace quaywise {

ProgramState program;

const char* const versionLine = "quaywise version .99b  by the quaywise developers";

void enterhomedir() {
  // This host names directories with '/' and has no drive letters: the
  // program's directory is everything up to the last '/'.
  program.programPath = exename();
  const auto slash = program.programPath.rfind('/');
  program.programPath = slash == std::string::npos ? std::string() : program.programPath.substr(0, slash + 1);
  program.homeDrive.clear();
  program.homeDir = program.programPath;
  if (program.homeDir.size() > 1) program.homeDir.pop_back();
  setdrive(ShortText(program.homeDrive));
  if (!program.homeDir.empty()) setdir(program.homeDir);
}

void takemenufilename() {
  program.menuFileName = strltrim(strrtrim(commandline()));
  if (program.menuFileName.empty()) program.menuFileName = "menu.dat";
}

void startup() {
  enterhomedir();
  program.startTick = abs16(tickcount());
  textmode(TextMode::keep);
  cursoroff();
  findday();
  takemenufilename();
}

namespace {

void line(const ShortText& text) {
  printtext(text);
  newline();
}

}  // namespace

State menufileerror() {
  beep();
  newline();
  newline();
  newline();
  line("     ");
  newline();
  line("ERROR:");
  newline();
  printtext("HRMPH!...  couldn't open menu file: ");
  line(program.menuFileName);
  line(versionLine);
  newline();
  line("Press [ENTER]");
  program.workText = readkeyline();
  return endprogram();
}

State endprogram() {
  cursoron();
  textmode(TextMode::clear);
  return State::end;
}

int menucycle() {
  State state = State::openMenu;
  while (state != State::end) {
    switch (state) {
      case State::openMenu:
        fileopen(program.menuFileName);
        state = iostatus > 0 ? State::menuError : State::readMenu;
        break;
      case State::menuError:
        state = menufileerror();
        break;
      case State::readMenu:
        readmenufile();
        state = State::drawMenu;
        break;
      case State::drawMenu:
        drawmenu();
        state = State::select;
        break;
      case State::select:
        state = selectionloop();
        break;
      case State::openTimetable:
        state = readtimetable();
        break;
      case State::drawTimetable:
        state = drawtimetable();
        break;
      case State::timetableKeys:
        state = timetablekeys();
        break;
      case State::end:
        break;
    }
  }
  return 0;
}

int runprogram() {
  startup();
  return menucycle();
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
