// Signal-time work: the handlers of the signals that end, stop or resize the
// program, the pipe by which they wake its wait, and the restore of the
// terminal from bytes and modes kept ready beforehand. Everything a handler
// touches lives here, and all of it is async-signal-safe.
#pragma once

#include <string>

namespace quaywise {

// Keeps the bytes that give the terminal back (leave; then clear, which
// blanks it at the end) and the terminal's modes as they are now.
void keeprestore(const std::string& leave, const std::string& clear);
// The terminal is in the program's hands: a handler that ends the program
// gives it back.
void holdterminal();
// The program gives the terminal back, for good or to stop, and writes what
// does it until gaveback. From then until it ends or holds the terminal
// again, ^C, ^\ and ^Z in the shell's modes make the terminal driver drop
// what the terminal has not yet taken: their handlers write the restore
// again (after the program's own writes, when one comes during them).
void givingback(bool forgood);
void gaveback();
// The terminal was never taken, or the program could not take it.
void freeterminal();
// Gives the terminal back (once): writes the kept bytes (giving up on a
// terminal that does not take them), sets the kept modes and discards any
// input not read. Safe inside a signal handler.
void restoreterminal();
// Drops what was typed or pasted and not read, so that the shell never gets it.
void discardinput();
// Lets the signal take its default course at once.
void raisedefault(int sig);

// Opens the wake pipe and installs the handlers; false with errno set when
// the pipe cannot be made.
bool installsignals();
// Handles SIGTSTP again after a suspend.
void catchstop();

// The end of the pipe that becomes readable when a handler wants the wait to end.
int wakefd();
void drainwake();
// The signal that asked the program to end, or 0.
int endsignal();
// Whether a stop (Ctrl-Z) is waiting; takes it.
bool takestop();
// Whether the window has changed its size since last asked.
bool takeresize();
// Whether the program was continued after a stop since last asked.
bool takecontinue();
// The program is about to end by itself: the end that a handler set to
// come a second after a signal (should the program not get back to its
// wait) is called off.
void disarmlateend();

}  // namespace quaywise
