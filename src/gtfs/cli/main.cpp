#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include <iostream>

#include "gtfs/cli/commands.h"
#include "gtfs/cli/outputbuffer.h"

int main(int argc, char** argv) {
  // A standard stream that was closed keeps its number, so that no file
  // opened later takes it; a write to it still fails as it would have.
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) < 0) ::open("/dev/null", O_RDONLY);
  // A reader that went away is a failed write, to the end (standard error
  // keeps what it could not write till the program ends).
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);
  quaywise::gtfs::OutputBuffer buffer(1);
  std::ostream out(&buffer);
  const int status = quaywise::gtfs::runcommand(argc, argv, out, std::cerr);
  out.flush();
  return status;
}
