#include "console/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <string>

#include "console/console.h"
#include "console/cp437.h"
#include "console/system.h"

// term.h names every terminal capability as a macro; it comes last.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace quaywise {

namespace {

SCREEN* screen = nullptr;
bool unicode = false;
int colourCount = 0;
std::array<std::array<Cell, screenCols>, screenRows> shown{};
bool repaintAll = true;
bool cursorShown = true;
std::array<short, 256> pairOf{};
short pairsUsed = 0;

// Set by the handlers, acted on by the wait. Each handler also writes a byte
// into the wake pipe, so that a signal that comes while the program is busy
// ends the next sleep before it begins.
volatile std::sig_atomic_t pendingEnd = 0;
volatile std::sig_atomic_t pendingStop = 0;
int wakeRead = -1;
int wakeWrite = -1;
// Whether a key (or a resize) may be waiting since curses last had none to
// give: the idle passes then cost no system call for the keyboard.
bool inputMaybe = true;
// ncurses writes out its buffer after every cursor move until it has once
// come back from endwin; the first frame is drawn by such a comeback, so that
// every frame after it goes out in one write.
bool broughtBack = false;
// Coming back from endwin leaves the keypad in its normal mode, in which the
// arrow keys send other sequences than the ones curses looks for.
bool keypadLost = false;
struct sigaction cursesResize {};

// Kept ready for the handlers that cannot wait for the program, which may
// only write and tcsetattr.
volatile std::sig_atomic_t terminalHeld = 0;
struct termios savedModes {};
bool modesSaved = false;
char restoreBytes[256];
std::size_t restoreLength = 0;

constexpr int endSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int crashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

void wake() {
  const int saved = errno;
  if (wakeWrite >= 0) {
    const char byte = 0;
    const ssize_t ignored = ::write(wakeWrite, &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

void restoreterminal() {
  if (terminalHeld == 0) return;
  terminalHeld = 0;
  if (restoreLength > 0) {
    const ssize_t ignored = ::write(STDOUT_FILENO, restoreBytes, restoreLength);
    (void)ignored;
  }
  if (modesSaved) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
}

// Lets the signal take its default course at once.
void raisedefault(int sig) {
  struct sigaction dfl {};
  sigemptyset(&dfl.sa_mask);
  dfl.sa_handler = SIG_DFL;
  sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
}

void onend(int sig) {
  if (pendingEnd != 0) {
    // Asked again before the program came back to its wait (it may be held
    // in a read): give the terminal back from here and end.
    restoreterminal();
    ::_exit(128 + sig);
  }
  pendingEnd = sig;
  wake();
  // The same when the program has not come back to its wait within a second.
  alarm(1);
}

void onlate(int) {
  if (pendingEnd == 0) return;
  restoreterminal();
  ::_exit(128 + pendingEnd);
}

void onstop(int) {
  pendingStop = 1;
  wake();
}

void onresize(int sig) {
  if (cursesResize.sa_handler != SIG_DFL && cursesResize.sa_handler != SIG_IGN) cursesResize.sa_handler(sig);
  wake();
}

void oncrash(int sig) {
  restoreterminal();
  raisedefault(sig);
}

void setaction(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

void installsignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : endSignals) {
    setaction(sig, onend, SA_RESTART);
    sigaddset(&set, sig);
  }
  setaction(SIGALRM, onlate, SA_RESTART);
  sigaddset(&set, SIGALRM);
  setaction(SIGTSTP, onstop, SA_RESTART);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGWINCH);
  for (int sig : crashSignals) {
    setaction(sig, oncrash, SA_RESETHAND);
    sigaddset(&set, sig);
  }
  // A mask inherited from the parent would hold them back.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// ncurses notes a resize in its own handler; ours calls it, then wakes the wait.
void chainresize() {
  struct sigaction current {};
  if (sigaction(SIGWINCH, nullptr, &current) != 0 || current.sa_handler == onresize) return;
  if ((current.sa_flags & SA_SIGINFO) != 0) return;
  cursesResize = current;
  setaction(SIGWINCH, onresize, SA_RESTART);
}

bool openwakepipe() {
  if (wakeRead >= 0) return true;
  int fds[2];
  if (::pipe(fds) != 0) return false;
  for (int fd : fds) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  wakeRead = fds[0];
  wakeWrite = fds[1];
  return true;
}

void drainwakepipe() {
  char bytes[64];
  while (::read(wakeRead, bytes, sizeof bytes) > 0) {
  }
}

bool present(const char* cap) { return cap != nullptr && cap != reinterpret_cast<char*>(-1); }

// A capability as the terminal is to receive it, without the padding
// ("$<50>") that only slow serial lines need.
std::string unpadded(const char* cap) {
  std::string bytes;
  if (!present(cap)) return bytes;
  for (const char* p = cap; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    bytes += *p;
  }
  return bytes;
}

void addrestore(const char* cap) {
  const std::string bytes = unpadded(cap);
  if (restoreLength + bytes.size() >= sizeof restoreBytes) return;
  std::memcpy(restoreBytes + restoreLength, bytes.data(), bytes.size());
  restoreLength += bytes.size();
}

// PC colour order to curses order: red and blue, cyan and brown swap.
constexpr short cursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

attr_t attributesof(std::uint8_t attr, short& pair) {
  const int fg = attr & 15;
  const int bg = attr >> 4;
  pair = 0;
  if (colourCount < 8) {
    // No colours: anything on a background stands out in reverse; the
    // light-cyan marks in reverse and bold.
    attr_t a = A_NORMAL;
    if (bg != 0) a |= A_REVERSE;
    if (bg == 11 || fg >= 8) a |= A_BOLD;
    return a;
  }
  attr_t a = A_NORMAL;
  short f = cursesColour[fg & 7];
  short b = cursesColour[bg & 7];
  if (colourCount >= 16) {
    if (fg >= 8) f = static_cast<short>(f + 8);
    if (bg >= 8) b = static_cast<short>(b + 8);
  } else if (fg >= 8) {
    a |= A_BOLD;
  }
  // Black on light grey, the colours of the clock, is colour pair 0: ncurses
  // puts the terminal back to pair 0 after every update, so a tick of the
  // clock costs the changed digits and no colour changes.
  if (f == COLOR_BLACK && b == COLOR_WHITE) return a;
  if (pairOf[attr] == 0 && pairsUsed + 1 < COLOR_PAIRS) {
    ++pairsUsed;
    init_pair(pairsUsed, f, b);
    pairOf[attr] = pairsUsed;
  }
  pair = pairOf[attr];
  return a;
}

void drawcell(int row, int col, const Cell& cell) {
  short pair = 0;
  const attr_t a = attributesof(cell.attr, pair);
  cchar_t cc;
  if (unicode) {
    wchar_t text[2] = {static_cast<wchar_t>(cp437glyph(cell.ch)), L'\0'};
    setcchar(&cc, text, a, pair, nullptr);
    mvadd_wch(row, col, &cc);
  } else if (const char letter = cp437linedrawing(cell.ch); letter != 0) {
    mvaddch(row, col, NCURSES_ACS(letter) | a | COLOR_PAIR(pair));
  } else {
    mvaddch(row, col, static_cast<chtype>(static_cast<unsigned char>(cp437ascii(cell.ch))) | a | COLOR_PAIR(pair));
  }
}

// Curses key codes to the PC's scan codes.
std::uint8_t scancode(int key) {
  if (key >= KEY_F(1) && key <= KEY_F(10)) return static_cast<std::uint8_t>(59 + key - KEY_F(1));
  switch (key) {
    case KEY_UP: return 72;
    case KEY_DOWN: return 80;
    case KEY_LEFT: return 75;
    case KEY_RIGHT: return 77;
    case KEY_HOME: return 71;
    case KEY_END: return 79;
    case KEY_PPAGE: return 73;
    case KEY_NPAGE: return 81;
    case KEY_IC: return 82;
    case KEY_DC: return 83;
    case KEY_F(11): return 133;
    case KEY_F(12): return 134;
    default: return 0;
  }
}

}  // namespace

bool TerminalHost::start(std::string& reason) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    reason = "standard input and output must be a terminal";
    return false;
  }
  ::setlocale(LC_CTYPE, "");
  unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    reason = "TERM is not set; a full-screen terminal is needed";
    return false;
  }
  if (std::strcmp(term, "dumb") == 0) {
    reason = "terminal type 'dumb' cannot place the cursor; a full-screen terminal is needed";
    return false;
  }
  modesSaved = ::tcgetattr(STDIN_FILENO, &savedModes) == 0;
  int err = 0;
  // A lack of memory or of file descriptors is named as such, never blamed on
  // the terminal: the errno of that lack, or 0. ncurses may leave another
  // errno behind, so a free descriptor is also looked for.
  const auto shortage = [] {
    if (errno == ENOMEM || errno == EMFILE || errno == ENFILE) return errno;
    const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return errno == EMFILE || errno == ENFILE ? errno : 0;
    ::close(fd);
    return 0;
  };
  errno = 0;
  if (setupterm(term, STDOUT_FILENO, &err) != OK) {
    const int lack = shortage();
    reason = lack != 0 ? std::string("cannot read the description of terminal type '") + term + "': " + std::strerror(lack)
                       : std::string("unknown terminal type '") + term + "' (TERM)";
    return false;
  }
  if (!present(tigetstr("cup"))) {
    reason = std::string("terminal type '") + term + "' cannot place the cursor; a full-screen terminal is needed";
    del_curterm(cur_term);
    return false;
  }
  restoreLength = 0;
  addrestore(tigetstr("sgr0"));
  addrestore(tigetstr("op"));
  addrestore(tigetstr("cnorm"));
  addrestore(tigetstr("rmkx"));
  addrestore(tigetstr("rmcup"));
  addrestore(tigetstr("clear"));
  del_curterm(cur_term);

  if (!openwakepipe()) {
    reason = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  // Before newterm, so that ncurses keeps its hands off these signals.
  installsignals();
  terminalHeld = 1;
  errno = 0;
  screen = newterm(term, stdout, stdin);
  if (screen == nullptr) {
    terminalHeld = 0;
    reason = std::string("cannot start the terminal '") + term + "'";
    if (const int lack = shortage(); lack != 0) reason += std::string(": ") + std::strerror(lack);
    return false;
  }
  set_term(screen);
  chainresize();
  if (has_colors()) {
    start_color();
    colourCount = COLORS;
    assume_default_colors(COLOR_BLACK, COLOR_WHITE);
  }
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  // Every update is drawn whole; the wait is where keys are looked for.
  typeahead(-1);
  set_escdelay(25);
  scrollok(stdscr, FALSE);
  curs_set(0);
  leaveok(stdscr, TRUE);
  cursorShown = false;
  pairOf.fill(0);
  pairsUsed = 0;
  repaintAll = true;
  inputMaybe = true;
  broughtBack = false;
  keypadLost = false;
  return true;
}

void TerminalHost::finish() {
  if (screen == nullptr) return;
  curs_set(1);
  endwin();
  terminalHeld = 0;
  // Leave the screen blank, the cursor at the top left.
  std::fputs(unpadded(tigetstr("clear")).c_str(), stdout);
  std::fflush(stdout);
  delscreen(screen);
  screen = nullptr;
}

void TerminalHost::repaint() {
  repaintAll = true;
  clearok(curscr, TRUE);
}

void TerminalHost::show() {
  const int rows = LINES;
  const int cols = COLS;
  bool changed = repaintAll || keypadLost || !broughtBack;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      if (r >= screenRows || c >= screenCols) {
        // Beyond the 80 by 25 screen a larger terminal stays blank.
        if (repaintAll) drawcell(r, c, Cell{});
        continue;
      }
      const Cell& cell = console.cells[r][c];
      if (repaintAll || !(shown[r][c] == cell)) {
        drawcell(r, c, cell);
        shown[r][c] = cell;
        changed = true;
      }
    }
  repaintAll = false;
  if (console.cursorVisible != cursorShown) {
    curs_set(console.cursorVisible ? 1 : 0);
    cursorShown = console.cursorVisible;
    changed = true;
  }
  // A hidden cursor is left wherever the drawing ended.
  leaveok(stdscr, console.cursorVisible ? FALSE : TRUE);
  if (console.cursorVisible && console.row < rows && console.col < cols) {
    move(console.row, console.col);
    changed = true;
  }
  // Most idle passes change nothing.
  if (!changed) return;
  if (!broughtBack) {
    endwin();
    broughtBack = true;
    keypadLost = true;
  }
  refresh();
  if (keypadLost) {
    keypad(stdscr, TRUE);
    keypadLost = false;
  }
}

void TerminalHost::actonsignals() {
  if (pendingEnd != 0) {
    alarm(0);
    throw TerminalSignal{static_cast<int>(pendingEnd)};
  }
  if (pendingStop != 0) {
    pendingStop = 0;
    suspend();
  }
}

void TerminalHost::suspend() {
  // A shell that started the program from a script takes the terminal back
  // as soon as the script stops; the modes must still be given back then.
  sigset_t ttou;
  sigset_t previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &previous);
  endwin();
  std::fflush(stdout);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  // Stops here until continued (unless no shell could continue the program:
  // then the stop is dropped and the program goes straight on).
  raisedefault(SIGTSTP);
  setaction(SIGTSTP, onstop, SA_RESTART);
  keypadLost = true;
  repaint();
}

void TerminalHost::wait(int timeoutMs) {
  actonsignals();
  show();
  struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeRead, POLLIN, 0}};
  const int got = ::poll(fds, 2, timeoutMs);
  if (got != 0) inputMaybe = true;
  if (got > 0 && fds[1].revents != 0) drainwakepipe();
  // A terminal that has hung up without a SIGHUP (it is not the program's
  // controlling terminal) would otherwise wake every wait at once.
  if (got > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) throw TerminalSignal{SIGHUP};
  actonsignals();
}

bool TerminalHost::takekey(HostKey& key) {
  if (!inputMaybe) return false;
  for (;;) {
    wint_t wc = 0;
    const int kind = get_wch(&wc);
    if (kind == ERR) {
      inputMaybe = false;
      return false;
    }
    if (kind == KEY_CODE_YES) {
      if (wc == KEY_RESIZE) {
        // Shown whole at the next wait, in the new size.
        repaint();
        continue;
      }
      if (wc == KEY_BACKSPACE) {
        key = HostKey{8, 0};
        return true;
      }
      if (wc == KEY_ENTER) {
        key = HostKey{13, 0};
        return true;
      }
      const std::uint8_t scan = scancode(static_cast<int>(wc));
      if (scan == 0) continue;
      key = HostKey{0, scan};
      return true;
    }
    if (wc == 127) wc = 8;
    const std::uint8_t byte = wc < 32 ? static_cast<std::uint8_t>(wc) : cp437byte(static_cast<char32_t>(wc));
    if (byte == 0) continue;
    key = HostKey{byte, 0};
    return true;
  }
}

void TerminalHost::idle(int ticks) {
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  // Wake just after the next whole second, when the clock shown changes.
  int timeout = static_cast<int>(1000 - now.tv_nsec / 1000000) + 1;
  if (ticks > 0) {
    const HostClock c = clock();
    const std::int64_t due = microsoftick(ticksat(c.microsOfDay) + ticks);
    const std::int64_t ms = (due - c.microsOfDay) / 1000 + 1;
    if (ms < timeout) timeout = static_cast<int>(ms < 0 ? 0 : ms);
  }
  if (timeout > 1000) timeout = 1000;
  wait(timeout);
}

void TerminalHost::waitkey() { wait(1000); }

void TerminalHost::beep() { ::beep(); }

HostClock TerminalHost::clock() {
  timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm local {};
  localtime_r(&ts.tv_sec, &local);
  HostClock c;
  c.year = local.tm_year + 1900;
  c.month = local.tm_mon + 1;
  c.day = local.tm_mday;
  c.weekday = local.tm_wday;
  c.microsOfDay = ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1000000LL + ts.tv_nsec / 1000;
  return c;
}

std::string TerminalHost::ownpath() { return runningbinary(); }

}  // namespace quaywise
