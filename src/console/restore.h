// Signal-time work: the handlers of the signals that end, stop or resize the
// program, the pipe by which they wake its wait, and the restore of the
// terminal from bytes and modes kept ready beforehand. Everything a handler
// touches lives here, and all of it is async-signal-safe.
#pragma once

#include <string>

namespace quaywise {

// Keeps the bytes that give the terminal back and the terminal's modes as
// they are now.
void keeprestore(const std::string& bytes);
// Whether the terminal is in the program's hands, so that a handler must
// give it back.
void holdterminal(bool held);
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
// The program is about to end by itself: the end that a handler set to
// come a second after a signal (should the program not get back to its
// wait) is called off.
void disarmlateend();

}  // namespace quaywise
