#include "app/cli.h"

#include "version/version.h"

#include <string_view>

namespace quaywise {

Invocation parsecommandline(int argc, const char* const* argv) {
  Invocation inv;
  bool optionsDone = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!optionsDone && arg.starts_with("--")) {
      if (arg == "--") {
        optionsDone = true;
      } else if (arg == "--help") {
        inv.action = Action::help;
        return inv;
      } else if (arg == "--version") {
        inv.action = Action::version;
        return inv;
      } else if (arg == "--check") {
        inv.action = Action::check;
      } else if (arg == "--explain") {
        inv.explain = true;
      } else {
        inv.action = Action::usageError;
        inv.error = "unknown option '" + std::string(arg) + "' (quaywise --help lists the options)";
        return inv;
      }
      continue;
    }
    inv.names.emplace_back(arg);
  }
  if (inv.explain && inv.action != Action::check) {
    inv.action = Action::usageError;
    inv.error = "--explain goes with --check (quaywise --help lists the options)";
  }
  return inv;
}

const char* usagetext() {
  return "usage: quaywise [MENUFILE]\n"
         "       quaywise --check [--explain] [MENUFILE]\n"
         "       quaywise --help | --version\n"
         "\n"
         "A full-screen train timetable viewer for an 80x25 terminal.\n"
         "\n"
         "MENUFILE  the menu of timetables, \"menu.dat\" when none is named; blanks\n"
         "          around the name are dropped. Use -- before a name that begins\n"
         "          with '-'.\n"
         "\n"
         "--check    read the menu file and every timetable it names as the viewer\n"
         "           does, and print FILE:LINE: for each place where the viewer\n"
         "           will show less or other than the file says, then a summary.\n"
         "           Exit status 0 when nothing is found, 1 when something is, 2\n"
         "           when the menu file cannot be opened. The terminal is not used.\n"
         "--explain  with --check: also list each file's lines as the viewer\n"
         "           stores them, with the viewer's row and the file's line.\n"
         "\n"
         "Files: the program makes its own directory current when it starts, so the\n"
         "menu file and the timetable files it names are looked up beside the binary\n"
         "(unless a name gives a full path). Files are read, never written.\n"
         "\n"
         "Menu keys:\n"
         "  Up, Down        move the highlight bar\n"
         "  Enter           show the highlighted timetable\n"
         "  a key letter    show the timetable with that key\n"
         "  Esc             end the program\n"
         "\n"
         "Timetable keys:\n"
         "  Up, Down        view the previous or next whole hour\n"
         "  R               redraw\n"
         "  any other key   back to the menu\n"
         "\n"
         "Time-outs: the menu ends the program (\"Menu Timeout\") about 292 seconds\n"
         "after start-up when no key is waiting; a timetable screen left alone is\n"
         "redrawn about every 59 seconds and ends the program at the sixth time.\n"
         "\n"
         "Ctrl-C ends the program at once and Ctrl-Z suspends it, on either screen.\n"
         "\n"
         "Exit status: 0 when the program ends by itself or by a key; 1 when standard\n"
         "input and output are not a full-screen terminal; 2 for an unknown option,\n"
         "a failed write to standard output or a lack of memory;\n"
         "128 plus the signal number when a signal (Ctrl-C, SIGTERM, SIGHUP) ends it.\n"
         "See also: man quaywise.\n";
}

const char* versiontext() {
  static const std::string text = versionof() + "\n";
  return text.c_str();
}

}  // namespace quaywise
