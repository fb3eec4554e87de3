#include <cstdio>

#include "app/cli.h"
#include "app/program.h"
#include "check/check.h"
#include "console/system.h"
#include "console/terminal.h"

int main(int argc, char** argv) {
  using namespace quaywise;
  const Invocation inv = parsecommandline(argc, argv);
  switch (inv.action) {
    case Action::help:
      std::fputs(usagetext(), stdout);
      return 0;
    case Action::version:
      std::fputs(versiontext(), stdout);
      return 0;
    case Action::check:
      return checkcommand(inv.names, inv.explain);
    case Action::usageError:
      std::fprintf(stderr, "quaywise: %s\n", inv.error.c_str());
      return 2;
    case Action::view:
      break;
  }
  TerminalHost terminal;
  std::string reason;
  if (!terminal.start(reason)) {
    std::fprintf(stderr, "quaywise: %s\n", reason.c_str());
    return 1;
  }
  sethost(&terminal);
  int status = 0;
  try {
    status = runprogram(commandline(inv.names));
  } catch (const TerminalSignal& s) {
    status = 128 + s.signal;
  }
  terminal.finish();
  return status;
}
