// The command line of quaywise-gtfs: its options and its arguments.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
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
  std::string pairsFile;  // --pairs: more FROM TO pairs, one a line
};

// Throws UsageError for an option that is wrong in itself.
Options parse(int argc, const char* const* argv);

// What the command line alone tells, judged before the feed is opened: the
// options each command takes, the room in the menu, a file to write. The
// pairs of a --pairs file are read and follow those of the command line.
// Throws UsageError.
void judge(Options& o);

// The FROM TO pairs of a --pairs file's text, one a line with a tab between
// them; blank lines and lines that start with # are left out. Throws
// UsageError naming the line.
std::vector<std::string> pairsof(std::string_view text, const std::string& file);

}  // namespace quaywise::gtfs
