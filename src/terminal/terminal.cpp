#include "terminal/terminal.h"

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
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "terminal/clock.h"
#include "console/console.h"
#include "terminal/frame.h"
#include "terminal/keymap.h"
#include "terminal/restore.h"
#include "console/system.h"

// term.h names every terminal capability as a macro; it comes last.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace quaywise {

namespace {

// What is under way in the decoder is told of every Esc delay that passes
// without a byte; a sequence or string waits through many of them.
constexpr int escDelayMs = KeyDecoder::escapeDelayMs;

char32_t localecharacter(std::uint8_t b) {
  const wint_t w = btowc(b);
  return w == WEOF ? 0 : static_cast<char32_t>(w);
}

// The program's own modes beside those curses sets (kept by curses, so that
// they come back after a stop): Ctrl-S and Ctrl-Q are keys, not the
// terminal's flow control; ^C, ^\ and ^Z drop no output the terminal has
// not yet taken (NOFLSH, as intrflush off also asks), so that nothing of a
// frame or of the restore is lost to them. (A read that returns at once
// with nothing, VMIN 0, would be an end of file to a shell that reads the
// terminal before the program has given it back.)
void programmodes() {
  struct termios modes {};
  if (::tcgetattr(STDIN_FILENO, &modes) != 0) return;
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
  modes.c_lflag |= NOFLSH;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0) def_prog_mode();
}

int positive(const char* text) {
  if (text == nullptr) return 0;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value <= 0 || value > INT_MAX) return 0;
  return static_cast<int>(value);
}

// The terminal's size: the window size, where the terminal tells it, wins
// over LINES and COLUMNS, and those over the terminal description.
ScreenSize terminalsize() {
  ScreenSize size;
  struct winsize ws {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0) {
    size.rows = ws.ws_row;
    size.cols = ws.ws_col;
  }
  if (size.rows <= 0) size.rows = positive(std::getenv("LINES"));
  if (size.cols <= 0) size.cols = positive(std::getenv("COLUMNS"));
  if (size.rows <= 0) size.rows = tigetnum("lines");
  if (size.cols <= 0) size.cols = tigetnum("cols");
  if (size.rows <= 0) size.rows = 24;
  if (size.cols <= 0) size.cols = 80;
  return size;
}

// The size curses is given: never more than the model, so that its memory
// stays that of 80 by 25 however large the terminal is or claims to be.
ScreenSize cursessize(ScreenSize terminal) {
  return ScreenSize{std::min(terminal.rows, screenRows), std::min(terminal.cols, screenCols)};
}

// What the frame output uses of the terminal's description.
Capabilities terminalcapabilities(bool unicode) {
  Capabilities caps;
  const auto text = [](const char* name) { return unpadded(tigetstr(name)); };
  caps.cup = text("cup");
  caps.sgr0 = text("sgr0");
  caps.setaf = text("setaf");
  caps.setab = text("setab");
  caps.bold = text("bold");
  caps.rev = text("rev");
  caps.colours = std::max(tigetnum("colors"), 0);
  caps.civis = text("civis");
  caps.cnorm = text("cnorm");
  caps.el = text("el");
  caps.ed = text("ed");
  caps.ech = text("ech");
  caps.clear = text("clear");
  caps.smacs = text("smacs");
  caps.rmacs = text("rmacs");
  caps.acsc = text("acsc");
  caps.smir = text("smir");
  caps.rmir = text("rmir");
  caps.ich1 = text("ich1");
  caps.ich = text("ich");
  caps.am = tigetflag("am") > 0;
  caps.xenl = tigetflag("xenl") > 0;
  caps.bce = tigetflag("bce") > 0;
  caps.unicode = unicode;
  return caps;
}

}  // namespace

bool TerminalHost::start(std::string& reason) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    reason = "standard input and output must be a terminal";
    return false;
  }
  ::setlocale(LC_CTYPE, "");
  const bool unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    reason = "TERM is not set; a full-screen terminal is needed";
    return false;
  }
  if (std::strcmp(term, "dumb") == 0) {
    reason = "terminal type 'dumb' cannot place the cursor; a full-screen terminal is needed";
    return false;
  }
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
  if (!given(tigetstr("cup"))) {
    reason = std::string("terminal type '") + term + "' cannot place the cursor; a full-screen terminal is needed";
    del_curterm(cur_term);
    return false;
  }
  std::string leave;
  for (const char* cap : {"sgr0", "op", "cnorm", "rmkx", "rmcup"}) leave += unpadded(tigetstr(cap));
  keeprestore(leave, unpadded(tigetstr("clear")));
  const ScreenSize terminal = terminalsize();
  size = cursessize(terminal);
  del_curterm(cur_term);

  // Before newterm, so that ncurses keeps its hands off these signals.
  if (!installsignals()) {
    reason = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  // Curses takes the size from these and from nothing else.
  use_env(TRUE);
  use_tioctl(FALSE);
  ::setenv("LINES", std::to_string(size.rows).c_str(), 1);
  ::setenv("COLUMNS", std::to_string(size.cols).c_str(), 1);
  holdterminal();
  errno = 0;
  screen = newterm(term, stdout, stdin);
  if (screen == nullptr) {
    freeterminal();
    reason = std::string("cannot start the terminal '") + term + "'";
    if (const int lack = shortage(); lack != 0) reason += std::string(": ") + std::strerror(lack);
    return false;
  }
  set_term(screen);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // The key decoder reads every byte itself: curses decodes no key and
  // keeps no Esc delay of its own, and the terminal's cursor keys stay in
  // the mode it starts in (the decoder knows both).
  keypad(stdscr, FALSE);
  // Every update is drawn whole; the wait is where keys are looked for.
  typeahead(-1);
  scrollok(stdscr, FALSE);
  curs_set(0);
  leaveok(stdscr, TRUE);
  programmodes();
  // Curses draws nothing itself: its window is never touched.
  wnoutrefresh(stdscr);
  startframe(frame, terminalcapabilities(unicode), terminal.rows, terminal.cols);
  decoder = unicode ? KeyDecoder() : KeyDecoder(localecharacter);
  // What the terminal's description says its keys send, as curses knew it.
  for (const NamedKey& k : namedkeys()) {
    const char* bytes = tigetstr(k.capability.c_str());
    if (given(bytes) && bytes[0] == '\x1b') decoder.learn(bytes, k.key);
  }
  inputMaybe = true;
  escapeLeftMs = escDelayMs;
  timedOut = false;
  return true;
}

void TerminalHost::finish() {
  if (screen == nullptr) return;
  givingback(true);
  leaveframe(frame);
  curs_set(1);
  endwin();
  // Leave the screen blank, the cursor at the top left; on a serial line
  // the bytes have left before the program ends.
  std::fputs(unpadded(tigetstr("clear")).c_str(), stdout);
  std::fflush(stdout);
  ::tcdrain(STDOUT_FILENO);
  gaveback();
  delscreen(screen);
  screen = nullptr;
  discardinput();
  // Until here a signal that asked for the end still ends the program
  // within a second, should the terminal have stopped taking output.
  disarmlateend();
}


void TerminalHost::show(const Console& console) { writeall(present(frame, console)); }

void TerminalHost::actonsignals() {
  if (const int sig = endsignal(); sig != 0) throw TerminalSignal{sig};
  if (takestop()) suspend();
  // Stopped by another signal (SIGSTOP, SIGTTIN, SIGTTOU) and continued.
  if (takecontinue()) comeback();
  if (takeresize()) resize();
}

void TerminalHost::resize() {
  const ScreenSize terminal = terminalsize();
  const ScreenSize wanted = cursessize(terminal);
  if (wanted.rows != size.rows || wanted.cols != size.cols) {
    // What curses cannot take (it may run out of memory) leaves the size as
    // it was: the program goes on with what fits.
    if (resize_term(wanted.rows, wanted.cols) == OK) {
      size = wanted;
      ::setenv("LINES", std::to_string(size.rows).c_str(), 1);
      ::setenv("COLUMNS", std::to_string(size.cols).c_str(), 1);
    } else {
      resize_term(size.rows, size.cols);
    }
    wnoutrefresh(stdscr);
  }
  frame.terminalRows = terminal.rows;
  frame.terminalCols = terminal.cols;
  // Shown whole at once, the cells beyond the model cleared.
  repaint(frame);
}

void TerminalHost::suspend() {
  // A shell that started the program from a script takes the terminal back
  // as soon as the script stops; the modes must still be given back then.
  sigset_t ttou;
  sigset_t previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &previous);
  givingback(false);
  leaveframe(frame);
  endwin();
  std::fflush(stdout);
  ::tcdrain(STDOUT_FILENO);
  gaveback();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  // Stops here until continued (unless no shell could continue the program:
  // then the stop is dropped and the program goes straight on).
  raisedefault(SIGTSTP);
  catchstop();
  comeback();
}

void TerminalHost::comeback() {
  // Whatever stopped the program, the shell had the terminal meanwhile, in
  // its own modes, and the window may have changed its size: the program's
  // modes again (curses clears the screen), and everything shown whole in
  // the size the window has now.
  if (!isendwin()) endwin();
  refresh();
  holdterminal();
  takecontinue();
  resize();
}

void TerminalHost::wait(const Console& console, int timeoutMs) {
  actonsignals();
  show(console);
  const bool escaping = decoder.waiting();
  timeoutMs = escapecap(timeoutMs);
  struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakefd(), POLLIN, 0}};
  const int got = ::poll(fds, 2, timeoutMs);
  timedOut = got == 0;
  if (got != 0) inputMaybe = true;
  // Measured by the poll's time-out, which runs on when the clocks stand still.
  if (escaping && got == 0) {
    escapeLeftMs -= timeoutMs;
    if (escapeLeftMs <= 0) {
      decoder.expire();
      escapeLeftMs = escDelayMs;
    }
  }
  if (got > 0 && fds[1].revents != 0) drainwake();
  // A terminal that has hung up without a SIGHUP (it is not the program's
  // controlling terminal) would otherwise wake every wait at once.
  if (got > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) throw TerminalSignal{SIGHUP};
  actonsignals();
}

int TerminalHost::escapecap(int timeoutMs) const {
  return decoder.waiting() ? std::min(timeoutMs, std::max(escapeLeftMs, 0)) : timeoutMs;
}

void TerminalHost::readinput() {
  // Read only what is there: the read itself would wait for a byte.
  struct pollfd in = {STDIN_FILENO, POLLIN, 0};
  if (::poll(&in, 1, 0) <= 0 || (in.revents & POLLIN) == 0) {
    inputMaybe = false;
    return;
  }
  std::uint8_t bytes[4096];
  const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
  if (got < 0 && errno == EINTR) return;
  // An error, or the end of the terminal, which the wait's poll then tells
  // as a hang-up: nothing more for now.
  if (got <= 0) {
    inputMaybe = false;
    return;
  }
  for (ssize_t i = 0; i < got; ++i) decoder.byte(bytes[i]);
  // The rest of what is under way is waited for from its last byte on.
  escapeLeftMs = escDelayMs;
}

bool TerminalHost::takekey(HostKey& key) {
  // Bytes that make no key (a long string from the terminal) are read a
  // part at a time, with a wait between, which answers signals and the clock.
  for (int reads = 0; !decoder.take(key); ++reads) {
    if (!inputMaybe || reads == 16) return false;
    readinput();
  }
  return true;
}

void TerminalHost::idle(const Console& console, int ticks) {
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
  // Woken by the time-out before the moment it was set for: the wall clock
  // stands still or runs slow. The wait then grows, up to a quarter of a
  // second, so that a stopped clock costs a few wake-ups a second and a
  // clock set forward still shows within a second. (The poll's time-out
  // runs on even when the clocks are frozen.)
  const std::int64_t nowMs = now.tv_sec * 1000LL + now.tv_nsec / 1000000;
  if (timedOut && nowMs < wakeAtMs) {
    stallMs = std::clamp(stallMs * 2, 16, 250);
    timeout = std::max(timeout, stallMs);
  } else {
    stallMs = 0;
  }
  // An Esc or a sequence under way is decided within the Esc delay.
  timeout = escapecap(timeout);
  wakeAtMs = nowMs + timeout;
  wait(console, timeout);
}

void TerminalHost::waitkey(const Console& console) {
  wait(console, 1000);
  timedOut = false;
}

void TerminalHost::beep() { ::beep(); }

HostClock TerminalHost::clock() { return localclock(); }

std::string TerminalHost::ownpath() { return runningbinary(); }

}  // namespace quaywise
