#include "console/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <climits>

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

volatile std::sig_atomic_t pendingEnd = 0;
volatile std::sig_atomic_t pendingStop = 0;

// Kept ready for the crash handler, which may only write and tcsetattr.
struct termios savedModes {};
bool modesSaved = false;
char restoreBytes[256];
std::size_t restoreLength = 0;

void onend(int sig) { pendingEnd = sig; }
void onstop(int) { pendingStop = 1; }

void oncrash(int sig) {
  if (restoreLength > 0) {
    ssize_t ignored = ::write(STDOUT_FILENO, restoreBytes, restoreLength);
    (void)ignored;
  }
  if (modesSaved) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
  std::signal(sig, SIG_DFL);
  ::raise(sig);
}

void addrestore(const char* cap) {
  if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) return;
  const std::size_t n = std::strlen(cap);
  if (restoreLength + n >= sizeof restoreBytes) return;
  std::memcpy(restoreBytes + restoreLength, cap, n);
  restoreLength += n;
}

void installsignals() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = onend;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGQUIT, &sa, nullptr);
  sa.sa_handler = onstop;
  sigaction(SIGTSTP, &sa, nullptr);
  sa.sa_handler = oncrash;
  sa.sa_flags = SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) sigaction(sig, &sa, nullptr);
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
  ::setlocale(LC_ALL, "");
  unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
    reason = "the terminal (TERM) cannot place the cursor; a full-screen terminal is needed";
    return false;
  }
  modesSaved = ::tcgetattr(STDIN_FILENO, &savedModes) == 0;
  int err = 0;
  if (setupterm(term, STDOUT_FILENO, &err) != OK) {
    reason = std::string("unknown terminal type '") + term + "'";
    return false;
  }
  const char* cup = tigetstr("cup");
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
    reason = std::string("terminal type '") + term + "' cannot place the cursor";
    del_curterm(cur_term);
    return false;
  }
  restoreLength = 0;
  addrestore(tigetstr("sgr0"));
  addrestore(tigetstr("cnorm"));
  addrestore(tigetstr("rmcup"));
  addrestore(tigetstr("clear"));
  del_curterm(cur_term);

  installsignals();
  screen = newterm(term, stdout, stdin);
  if (screen == nullptr) {
    reason = std::string("cannot start the terminal '") + term + "'";
    return false;
  }
  set_term(screen);
  if (has_colors()) {
    start_color();
    colourCount = COLORS;
  }
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  curs_set(0);
  cursorShown = false;
  pairOf.fill(0);
  pairsUsed = 0;
  repaintAll = true;
  return true;
}

void TerminalHost::finish() {
  if (screen == nullptr) return;
  erase();
  curs_set(1);
  refresh();
  endwin();
  // Leave the normal screen blank too, the cursor at the top left.
  std::fputs(tigetstr("clear") != reinterpret_cast<char*>(-1) && tigetstr("clear") ? tigetstr("clear") : "",
             stdout);
  std::fflush(stdout);
  delscreen(screen);
  screen = nullptr;
}

void TerminalHost::repaint() {
  repaintAll = true;
  clearok(curscr, TRUE);
}

void TerminalHost::show() {
  for (int r = 0; r < screenRows && r < LINES; ++r)
    for (int c = 0; c < screenCols && c < COLS; ++c) {
      const Cell& cell = console.cells[r][c];
      if (repaintAll || !(shown[r][c] == cell)) {
        drawcell(r, c, cell);
        shown[r][c] = cell;
      }
    }
  repaintAll = false;
  if (console.cursorVisible != cursorShown) {
    curs_set(console.cursorVisible ? 1 : 0);
    cursorShown = console.cursorVisible;
  }
  if (console.row < LINES && console.col < COLS) move(console.row, console.col);
  refresh();
}

void TerminalHost::wait(int timeoutMs) {
  show();
  struct pollfd fd {STDIN_FILENO, POLLIN, 0};
  const int got = ::poll(&fd, 1, timeoutMs);
  (void)got;
  if (pendingEnd != 0) {
    const int sig = pendingEnd;
    pendingEnd = 0;
    throw TerminalSignal{sig};
  }
  if (pendingStop != 0) {
    pendingStop = 0;
    endwin();
    std::signal(SIGTSTP, SIG_DFL);
    ::raise(SIGTSTP);
    // Running again.
    installsignals();
    reset_prog_mode();
    repaint();
    show();
  }
}

bool TerminalHost::takekey(HostKey& key) {
  for (;;) {
    wint_t wc = 0;
    const int kind = get_wch(&wc);
    if (kind == ERR) return false;
    if (kind == KEY_CODE_YES) {
      if (wc == KEY_RESIZE) {
        erase();
        repaint();
        show();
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

std::string TerminalHost::ownpath() {
  std::string path(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0) return {};
  path.resize(static_cast<std::size_t>(n));
  return path;
}

}  // namespace quaywise
