// Small files for the tests, written as the viewer's files are: CP437 bytes
// with CR LF line ends.
#pragma once

#include <string>
#include <vector>

#include "console/linefile.h"

namespace quaywise::testing {

// A reader's status as its number.
inline int statuscode(IoStatus status) { return static_cast<int>(status); }

// The lines joined, each ended by CR LF.
inline std::string crlf(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& line : lines) bytes += line + "\r\n";
  return bytes;
}

// The example menu: header words in columns 29 and 41.
inline std::vector<std::string> examplemenu() {
  return {
      "Commuter Rail Timetables",
      "Description                 Datafile    Key",
      "Harbour Line inbound        harbin.dat  h",
      "Harbour Line outbound       harbout.dat O",
      "",
      "Airport shuttle             airport.dat  a1 ",
  };
}

// An entry line for a menu whose header is that of the example menu.
inline std::string entry(const std::string& description, const std::string& datafile, const std::string& key) {
  std::string line = description;
  line.resize(28, ' ');
  std::string file = datafile;
  file.resize(12, ' ');
  return line + file + key;
}

}  // namespace quaywise::testing
