// The command line of quaywise-gtfs: its options and its arguments.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quaywise::gtfs {

struct Options {
  std::string command;
  // The options given, by their first names, with the name as written.
  std::map<std::string, std::string> given;
  std::vector<std::string> args;
  std::string output;
  bool hasOutput = false;
  std::string title;
  bool hasTitle = false;
  std::string date, weekdayDate, weekendDate;
  bool nearest = false;
  // --realtime URL, --realtime-max-age SECONDS, --every SECONDS (0: once).
  std::string realtime;
  bool hasRealtime = false;
  long realtimeMaxAge = 600;
  long every = 0;
  // --max-download BYTES: the most a download may bring; 0 for the default.
  std::uint64_t maxDownload = 0;
};

// Throws UsageError for an option that is wrong in itself.
Options parse(int argc, const char* const* argv);

// What the command line alone tells, judged before the feed is opened: the
// options each command takes, the room in the menu, a file to write.
// Throws UsageError.
void judge(const Options& o);

}  // namespace quaywise::gtfs
