#include <cstdio>
#include <exception>

#include "app/program.h"
#include "console/system.h"
#include "console/terminal.h"

int main(int argc, char** argv) {
  using namespace quaywise;
  setcommandline(argc, argv);
  TerminalHost terminal;
  std::string reason;
  if (!terminal.start(reason)) {
    std::fprintf(stderr, "quaywise: %s\n", reason.c_str());
    return 1;
  }
  sethost(&terminal);
  int status = 0;
  try {
    status = runprogram();
  } catch (const TerminalSignal& s) {
    status = 128 + s.signal;
  }
  terminal.finish();
  return status;
}
