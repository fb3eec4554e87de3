// The real terminal: ncursesw for the terminal's modes, the key decoder for
// the bytes it reads, the frame output for the screen, POSIX for the clock,
// the program's own path and the signals that end, stop or continue the
// program.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/frame.h"
#include "console/host.h"
#include "terminal/keymap.h"

struct screen;

namespace quaywise {

// Thrown out of a wait when a signal (or a hang-up of the terminal) asks the
// program to end.
struct TerminalSignal {
  int signal;
};

struct ScreenSize {
  int rows = 0;
  int cols = 0;
};

class TerminalHost final : public Host {
 public:
  // Starts the terminal; on failure returns false with a one-line reason.
  bool start(std::string& reason);
  // Gives the terminal back, blank, with the cursor shown at the top left.
  void finish();

  bool takekey(HostKey& key) override;
  void idle(const Console& console, int ticks) override;
  void waitkey(const Console& console) override;
  void beep() override;
  HostClock clock() override;
  std::string ownpath() override;

 private:
  void show(const Console& console);
  void wait(const Console& console, int timeoutMs);
  int escapecap(int timeoutMs) const;
  void readinput();
  void actonsignals();
  void suspend();
  void comeback();
  void resize();

  ::screen* screen = nullptr;
  Frame frame;
  // Whether bytes may be waiting since the last read found none: the idle
  // passes then cost no system call for the keyboard.
  bool inputMaybe = true;
  KeyDecoder decoder;
  // What is left of the Esc delay for what the decoder has under way.
  int escapeLeftMs = 0;
  // The size curses has.
  ScreenSize size;
  // Whether the last wait ended by its time-out; the moment in milliseconds
  // of the wall clock it was set for, and how long the wait grew while the
  // clock stood still.
  bool timedOut = false;
  std::int64_t wakeAtMs = 0;
  int stallMs = 0;
};

}  // namespace quaywise
