// The real terminal: ncursesw for the screen and keys, POSIX for the clock,
// the program's own path and the signals that end or suspend the program.
#pragma once

#include <string>

#include "console/frame.h"
#include "console/host.h"

struct screen;

namespace quaywise {

// Thrown out of a wait when a signal (or a hang-up of the terminal) asks the
// program to end.
struct TerminalSignal {
  int signal;
};

class TerminalHost final : public Host {
 public:
  // Starts the terminal; on failure returns false with a one-line reason.
  bool start(std::string& reason);
  // Gives the terminal back, blank, with the cursor shown at the top left.
  void finish();

  bool takekey(HostKey& key) override;
  void idle(int ticks) override;
  void waitkey() override;
  void beep() override;
  HostClock clock() override;
  std::string ownpath() override;

 private:
  void show();
  void wait(int timeoutMs);
  void actonsignals();
  void suspend();

  ::screen* screen = nullptr;
  Frame frame;
  // Whether a key (or a resize) may be waiting since curses last had none
  // to give: the idle passes then cost no system call for the keyboard.
  bool inputMaybe = true;
};

}  // namespace quaywise
