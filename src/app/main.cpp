#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "app/board.h"
#include "app/cli.h"
#include "app/program.h"
#include "check/check.h"
#include "text/printable.h"
#include "console/system.h"
#include "terminal/terminal.h"

namespace {

int outofmemory() {
  std::fputs("quaywise: out of memory\n", stderr);
  return 2;
}

void complain(const std::string& message) {
  std::fprintf(stderr, "quaywise: %s\n", quaywise::printable(message).c_str());
}

// Standard output flushed; a failed write is reported and gives status 2.
// Called right after the writes, so that errno still tells why an earlier
// one failed.
int flushed(int status) {
  int error = errno;
  if (std::fflush(stdout) != 0) error = errno;
  else if (!std::ferror(stdout)) return status;
  complain(std::string("cannot write to standard output") + (error != 0 ? std::string(": ") + std::strerror(error) : ""));
  return 2;
}

// Room to spare before the work starts. With less, the C++ run-time may have
// had no room for its emergency store of exceptions (a std::bad_alloc then
// aborts the program) and ncurses crashes where it should fail.
void* volatile room = nullptr;  // volatile: the compiler keeps the test

bool roomtowork() {
  room = std::malloc(std::size_t{512} << 10);
  if (room == nullptr) return false;
  std::free(room);
  room = nullptr;
  return true;
}

int run(int argc, char** argv) {
  using namespace quaywise;
  const Invocation inv = parsecommandline(argc, argv);
  switch (inv.action) {
    case Action::help:
      std::fputs(usagetext(), stdout);
      return flushed(0);
    case Action::version:
      std::fputs(versiontext(), stdout);
      return flushed(0);
    case Action::check:
      if (!roomtowork()) return outofmemory();
      return flushed(checkcommand(inv.names, inv.explain));
    case Action::usageError:
      complain(inv.error);
      return 2;
    case Action::view:
    case Action::board:
      break;
  }
  if (!roomtowork()) return outofmemory();
  TerminalHost terminal;
  std::string reason;
  // Its own path and the clock answer before the terminal is taken.
  ProgramState program;
  Board board;
  if (inv.action == Action::board && !planboard(terminal, program, inv, board, reason)) {
    complain(reason);
    return 2;
  }
  if (!terminal.start(reason)) {
    complain(reason);
    return 1;
  }
  int status = 0;
  try {
    if (inv.action == Action::board) {
      Console console;
      runboard(terminal, console, board);
    } else {
      status = runprogram(terminal, commandline(inv.names));
    }
  } catch (const TerminalSignal& s) {
    status = 128 + s.signal;
  } catch (...) {
    terminal.finish();
    throw;
  }
  terminal.finish();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    return outofmemory();
  }
}
