/*
 * Turns the words of the command line into an Invocation and holds the help and version texts.
 * parsecommandline goes through the words once, with optionvalue picking out options that carry a
 * value and seconds checking the cycle. Rules about which options go together wait until all words
 * are read, so the order of options does not matter to them. Parsing prints nothing: an error
 * comes back as an Invocation too, with Action::usageError and its message.
 */
#include "app/cli.h"

#include "version/version.h"

#include <charconv>
#include <string_view>

namespace quaywise {

namespace {

// The value of an option written "--name VALUE" or "--name=VALUE"; false
// when the word is not that option.
bool optionvalue(std::string_view name, int argc, const char* const* argv, int& i, std::string_view& value,
                 bool& missing) {
  const std::string_view arg = argv[i];
  // The value is the next word as it stands, even one that begins with "--". Advancing i, the
  // caller's own loop index, keeps that word from being parsed again. At the end of the line
  // missing is set, yet the result is still true, because the option was recognised.
  if (arg == name) {
    missing = i + 1 >= argc;
    if (!missing) value = argv[++i];
    return true;
  }
  // The character after the name must be '=', so "--boards" is not taken for "--board" and ends as
  // an unknown option. "--board=" matches with an empty value, which the caller refuses.
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    value = arg.substr(name.size() + 1);
    missing = false;
    return true;
  }
  return false;
}

// The whole text must be a number in range: "10s" stops short of the end and fails, as do "2" and
// "3601". value may already be overwritten when the answer is false, so a caller must not use it
// then.
bool seconds(std::string_view text, int& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && value >= shortestCycle && value <= longestCycle;
}

// Starts from a fresh Invocation, so nothing parsed before the error, such as a cycle out of
// range, reaches the caller.
Invocation usageerror(std::string error) {
  Invocation inv;
  inv.action = Action::usageError;
  inv.error = std::move(error) + " (quaywise --help lists the options)";
  return inv;
}

}  // namespace

Invocation parsecommandline(int argc, const char* const* argv) {
  Invocation inv;
  // After a "--" each further word is a name, a second "--" included.
  bool optionsDone = false;
  // board and cycle note that the option was seen. The Invocation alone could not tell "--cycle
  // 10" from no --cycle, as 10 is also the default.
  bool board = false;
  bool cycle = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Only two dashes mark an option; a word such as "-x" goes to the names.
    if (!optionsDone && arg.starts_with("--")) {
      std::string_view value;
      bool missing = false;
      if (optionvalue("--board", argc, argv, i, value, missing)) {
        if (missing || value.empty())
          return usageerror("--board needs the keys of the menu entries to show, e.g. --board h,o");
        board = true;
        // A repeated option replaces the earlier value. The keys are kept as typed; splitting and
        // looking them up needs the menu file and is left to planboard.
        inv.boardKeys = std::string(value);
      } else if (optionvalue("--cycle", argc, argv, i, value, missing)) {
        if (missing || !seconds(value, inv.cycleSeconds))
          return usageerror("--cycle takes the seconds each timetable is shown, " + std::to_string(shortestCycle) +
                            " to " + std::to_string(longestCycle));
        cycle = true;
      } else if (arg == "--") {
        optionsDone = true;
      } else if (arg == "--help") {
        // Ends the parsing at once, so words after it are not looked at: "--help --nope" gives the
        // help, while "--nope --help" is an error.
        inv.action = Action::help;
        return inv;
      } else if (arg == "--version") {
        inv.action = Action::version;
        return inv;
      } else if (arg == "--check") {
        // Goes on parsing, unlike --help, because --explain and the menu file's name may still
        // follow.
        inv.action = Action::check;
      } else if (arg == "--explain") {
        inv.explain = true;
      } else {
        return usageerror("unknown option '" + std::string(arg) + "'");
      }
      continue;
    }
    // Words stay separate here; planboard joins them through commandline when it makes the file
    // name.
    inv.names.emplace_back(arg);
  }
  // The first broken rule is the one reported: "--explain --cycle 5" complains about --explain.
  if (inv.explain && inv.action != Action::check) return usageerror("--explain goes with --check");
  if (cycle && !board) return usageerror("--cycle goes with --board");
  if (board && inv.action == Action::check) return usageerror("--board and --check do not go together");
  // Set only after the test for --check. Set inside the loop, it could be overwritten by a later
  // --check, or overwrite an earlier one, and the clash would go unseen.
  if (board) inv.action = Action::board;
  return inv;
}

// Adjacent literals join into one constant string that lasts as long as the program, so the caller
// frees nothing. The limits "3 to 3600 (10 when not given)" are typed out here and must be changed
// together with shortestCycle, longestCycle and defaultCycle.
const char* usagetext() {
  return "usage: quaywise [MENUFILE]\n"
         "       quaywise --board KEY[,KEY...] [--cycle SECONDS] [MENUFILE]\n"
         "       quaywise --check [--explain] [MENUFILE]\n"
         "       quaywise --help | --version\n"
         "\n"
         "A full-screen train timetable viewer for an 80x25 terminal.\n"
         "\n"
         "MENUFILE  the menu of timetables, \"menu.dat\" when none is named; blanks\n"
         "          around the name are dropped. Use -- before a name that begins\n"
         "          with '-'.\n"
         "\n"
         "--board KEYS  a departure board for a screen nobody touches: the\n"
         "           timetables of the menu entries with these keys (separated by\n"
         "           commas, any case) at the clock's time, with only the trains\n"
         "           still to leave, renewed every minute and read again when their\n"
         "           files are replaced. It never ends by itself and keys do\n"
         "           nothing but R, which redraws. A key that is no entry's key:\n"
         "           one line on standard error and exit status 2.\n"
         "--cycle SECONDS  with --board and several keys: how long each timetable\n"
         "           is shown in turn, 3 to 3600 (10 when not given).\n"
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
         "The departure board has none.\n"
         "\n"
         "Ctrl-C ends the program at once and Ctrl-Z suspends it, on either screen.\n"
         "\n"
         "Exit status: 0 when the program ends by itself or by a key; 1 when standard\n"
         "input and output are not a full-screen terminal; 2 for an unknown option,\n"
         "a board's key that is no entry's key or menu file that cannot be read, a\n"
         "failed write to standard output or a lack of memory;\n"
         "128 plus the signal number when a signal (Ctrl-C, SIGTERM, SIGHUP) ends it.\n"
         "See also: man quaywise.\n";
}

const char* versiontext() {
  // Static, so the pointer returned stays valid after the call; with a plain local string it would
  // dangle. The text is built once, on the first call.
  static const std::string text = versionof() + "\n";
  return text.c_str();
}

}  // namespace quaywise
