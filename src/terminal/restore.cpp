#include "terminal/restore.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace quaywise {

namespace {

// Set by the handlers, acted on by the wait. Each handler also writes a byte
// into the wake pipe, so that a signal that comes while the program is busy
// ends the next sleep before it begins.
volatile std::sig_atomic_t pendingEnd = 0;
volatile std::sig_atomic_t pendingStop = 0;
volatile std::sig_atomic_t pendingResize = 0;
volatile std::sig_atomic_t pendingContinue = 0;
int wakeRead = -1;
int wakeWrite = -1;

// Kept ready for the handlers that cannot wait for the program, which may
// only write and tcsetattr.
enum TerminalState : int { terminalFree, terminalHeld, givenBackToStop, givenBackForGood };
volatile std::sig_atomic_t terminalState = terminalFree;
struct termios savedModes {};
bool modesSaved = false;
// While the program writes what gives the terminal back, a handler leaves
// the restore to it.
volatile std::sig_atomic_t writingBack = 0;
volatile std::sig_atomic_t restoreAgain = 0;
// The bytes that leave the program's screen, then those that blank it.
char restoreBytes[256];
std::size_t leaveLength = 0;
std::size_t restoreLength = 0;

constexpr int endSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Every other signal whose default course ends the process (SIGALRM is the
// late end's own): the terminal is given back before that course is taken.
constexpr int fatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS,    SIGFPE,  SIGILL,  SIGTRAP, SIGSYS,
                                SIGXCPU, SIGXFSZ, SIGUSR1,   SIGUSR2, SIGPIPE, SIGIO,   SIGPWR,
                                SIGVTALRM, SIGPROF, SIGSTKFLT};

// Writes what it can within about a tenth of a second: a terminal that has
// stopped reading must not hold the end. The open file is shared with the
// shell, so it is non-blocking only for these writes.
void writebriefly(const char* bytes, std::size_t length) {
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  const bool setflag = flags >= 0 && (flags & O_NONBLOCK) == 0;
  if (setflag) ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
  int waits = 0;
  while (length > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN && waits < 5) {
      ++waits;
      struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
      ::poll(&out, 1, 20);
      continue;
    }
    break;
  }
  if (setflag) ::fcntl(STDOUT_FILENO, F_SETFL, flags);
}

void wake() {
  const int saved = errno;
  if (wakeWrite >= 0) {
    const char byte = 0;
    const ssize_t ignored = ::write(wakeWrite, &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

std::size_t givenbacklength() { return terminalState == givenBackForGood ? restoreLength : leaveLength; }

// Given back: the key that made this signal may have made the terminal
// driver drop the restore before the terminal took it.
void restoreagain() {
  if (terminalState != givenBackToStop && terminalState != givenBackForGood) return;
  if (writingBack != 0) {
    restoreAgain = 1;
    return;
  }
  const int saved = errno;
  writebriefly(restoreBytes, givenbacklength());
  errno = saved;
}

void onend(int sig) {
  if (sig == SIGINT || sig == SIGQUIT) restoreagain();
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
  // A stop or the end is under way already.
  if (terminalState == givenBackToStop || terminalState == givenBackForGood) {
    restoreagain();
    return;
  }
  pendingStop = 1;
  wake();
}

void oncontinue(int) {
  pendingContinue = 1;
  wake();
}

void onresize(int) {
  pendingResize = 1;
  wake();
}

void oncrash(int sig) {
  restoreterminal();
  raisedefault(sig);
}

// Handlers that give the terminal back run with every other signal held.
void setaction(int sig, void (*handler)(int), int flags, bool holdothers = false) {
  struct sigaction sa {};
  if (holdothers) {
    sigfillset(&sa.sa_mask);
  } else {
    sigemptyset(&sa.sa_mask);
  }
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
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

}  // namespace

void keeprestore(const std::string& leave, const std::string& clear) {
  leaveLength = restoreLength = 0;
  if (leave.size() + clear.size() < sizeof restoreBytes) {
    std::memcpy(restoreBytes, leave.data(), leave.size());
    std::memcpy(restoreBytes + leave.size(), clear.data(), clear.size());
    leaveLength = leave.size();
    restoreLength = leave.size() + clear.size();
  }
  modesSaved = ::tcgetattr(STDIN_FILENO, &savedModes) == 0;
}

void holdterminal() {
  writingBack = 0;
  terminalState = terminalHeld;
}

void givingback(bool forgood) {
  restoreAgain = 0;
  writingBack = 1;
  terminalState = forgood ? givenBackForGood : givenBackToStop;
}

void gaveback() {
  for (;;) {
    while (restoreAgain != 0) {
      restoreAgain = 0;
      writebriefly(restoreBytes, givenbacklength());
    }
    writingBack = 0;
    // A handler that came just before writes nothing itself.
    if (restoreAgain == 0) return;
    writingBack = 1;
  }
}

void freeterminal() { terminalState = terminalFree; }

void restoreterminal() {
  if (terminalState == terminalFree) return;
  terminalState = terminalFree;
  const int saved = errno;
  writebriefly(restoreBytes, restoreLength);
  if (modesSaved) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
  discardinput();
  errno = saved;
}

void discardinput() { ::tcflush(STDIN_FILENO, TCIFLUSH); }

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

bool installsignals() {
  if (!openwakepipe()) return false;
  sigset_t set;
  sigemptyset(&set);
  for (int sig : endSignals) {
    setaction(sig, onend, SA_RESTART, true);
    sigaddset(&set, sig);
  }
  setaction(SIGALRM, onlate, SA_RESTART, true);
  sigaddset(&set, SIGALRM);
  setaction(SIGTSTP, onstop, SA_RESTART);
  sigaddset(&set, SIGTSTP);
  setaction(SIGCONT, oncontinue, SA_RESTART);
  sigaddset(&set, SIGCONT);
  // Curses is told the size by the program, which looks it up itself.
  setaction(SIGWINCH, onresize, SA_RESTART);
  sigaddset(&set, SIGWINCH);
  for (int sig : fatalSignals) {
    setaction(sig, oncrash, SA_RESETHAND, true);
    sigaddset(&set, sig);
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
    setaction(sig, oncrash, SA_RESETHAND, true);
    sigaddset(&set, sig);
  }
  // A mask inherited from the parent would hold them back.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  return true;
}

void catchstop() { setaction(SIGTSTP, onstop, SA_RESTART); }


int wakefd() { return wakeRead; }

void drainwake() {
  char bytes[64];
  while (::read(wakeRead, bytes, sizeof bytes) > 0) {
  }
}

int endsignal() { return static_cast<int>(pendingEnd); }

bool takestop() {
  if (pendingStop == 0) return false;
  pendingStop = 0;
  return true;
}

bool takeresize() {
  if (pendingResize == 0) return false;
  pendingResize = 0;
  return true;
}

bool takecontinue() {
  if (pendingContinue == 0) return false;
  pendingContinue = 0;
  return true;
}

void disarmlateend() { alarm(0); }

}  // namespace quaywise
