// quaywise-gtfs: the command line and its three commands.
#pragma once

#include <iosfwd>

namespace quaywise::gtfs {

// Exit status: 0 written, 1 the feed or a write failed or nothing can be
// written, 2 the command line is wrong.
int runcommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

const char* gtfsusage();

}  // namespace quaywise::gtfs
