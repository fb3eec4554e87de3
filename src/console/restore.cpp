#include "console/restore.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace quaywise {

namespace {

// Set by the handlers, acted on by the wait. Each handler also writes a byte
// into the wake pipe, so that a signal that comes while the program is busy
// ends the next sleep before it begins.
volatile std::sig_atomic_t pendingEnd = 0;
volatile std::sig_atomic_t pendingStop = 0;
int wakeRead = -1;
int wakeWrite = -1;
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

void keeprestore(const std::string& bytes) {
  restoreLength = 0;
  if (bytes.size() < sizeof restoreBytes) {
    std::memcpy(restoreBytes, bytes.data(), bytes.size());
    restoreLength = bytes.size();
  }
  modesSaved = ::tcgetattr(STDIN_FILENO, &savedModes) == 0;
}

void holdterminal(bool held) { terminalHeld = held ? 1 : 0; }

void restoreterminal() {
  if (terminalHeld == 0) return;
  terminalHeld = 0;
  if (restoreLength > 0) {
    const ssize_t ignored = ::write(STDOUT_FILENO, restoreBytes, restoreLength);
    (void)ignored;
  }
  if (modesSaved) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
}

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
  return true;
}

void catchstop() { setaction(SIGTSTP, onstop, SA_RESTART); }

void chainresize() {
  struct sigaction current {};
  if (sigaction(SIGWINCH, nullptr, &current) != 0 || current.sa_handler == onresize) return;
  if ((current.sa_flags & SA_SIGINFO) != 0) return;
  cursesResize = current;
  setaction(SIGWINCH, onresize, SA_RESTART);
}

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

void cancellate() { alarm(0); }

}  // namespace quaywise
