// The feed reader and the import on any bytes: whatever the tables hold,
// quaywise-gtfs ends with status 0, 1 or 2, and what it writes is a
// timetable the viewer reads whole (CR LF lines it stores, no control
// byte, day marks, hours and 12-hour times where the columns want them);
// its messages and the stops listing hold no control a terminal would obey.
//
// Input: the tables stops.txt, routes.txt, calendar.txt, calendar_dates.txt,
// trips.txt, stop_times.txt and frequencies.txt in that order, in sections
// split by a line "----"; a table whose section is missing is absent. An
// input that begins with "PK" is instead a zip, the feed as it stands.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "text/printable.h"
#include "fuzz_support.h"
#include "gtfs/cli/commands.h"

using quaywise::fuzzing::require;

namespace {

const char* const tables[] = {"stops.txt", "routes.txt", "calendar.txt",
                              "calendar_dates.txt", "trips.txt", "stop_times.txt", "frequencies.txt"};

bool digits(const std::string& s, std::size_t at, std::size_t n) {
  for (std::size_t i = at; i < at + n; ++i)
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  return true;
}

int two(const std::string& s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

// A timetable as written; a heading alone only for a pair whose trains
// run on other dates, which the messages say.
void checktimetable(const std::string& file, const std::string& messages) {
  std::size_t at = 0;
  int lines = 0;
  while (at < file.size()) {
    const std::size_t end = file.find("\r\n", at);
    require(end != std::string::npos, "every line ends with CR LF");
    const std::string line = file.substr(at, end - at);
    for (const char c : line) require(static_cast<unsigned char>(c) >= 32 && c != 127, "no control byte");
    if (lines == 0) {
      require(line.size() <= 66, "the heading fits the screen");
    } else {
      require(line.size() == 48, "a train line fills its columns to 48");
      require(line[0] == 'd' || line[0] == 'w', "a day mark");
      require(digits(line, 1, 2) && two(line, 1) <= 23, "an hour 00 to 23");
      for (const std::size_t t : {std::size_t{3}, std::size_t{27}}) {
        require(digits(line, t, 2) && line[t + 2] == ':' && digits(line, t + 3, 2), "a time hh:mm");
        require(two(line, t) >= 1 && two(line, t) <= 12 && two(line, t + 3) <= 59, "on the 12-hour clock");
      }
      const int h = two(line, 1) % 12 == 0 ? 12 : two(line, 1) % 12;
      require(two(line, 3) == h, "the hour fits the first time");
    }
    ++lines;
    at = end + 2;
  }
  require(lines >= 1 && lines <= 201, "a heading and at most 200 trains");
  require(lines >= 2 || messages.find("its timetable is written without trains") != std::string::npos,
          "a heading alone only for a pair without service on the dates");
}

// Lines as they may reach a terminal: each one as printable shows it.
void checkshown(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    require(quaywise::printable(line) == line, "no control reaches the terminal");
    at = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const fs::path folder = fs::path(quaywise::fuzzing::folder().path()) / "feed";
  const fs::path zip = fs::path(quaywise::fuzzing::folder().path()) / "feed.zip";
  fs::remove_all(folder);
  fs::remove(zip);
  const bool zipped = bytes.rfind("PK", 0) == 0;
  const fs::path feed = zipped ? zip : folder;
  if (zipped) {
    std::ofstream(zip, std::ios::binary) << bytes;
  } else {
    fs::create_directories(folder);
    std::size_t at = 0;
    for (const char* name : tables) {
      if (at > bytes.size()) break;
      std::size_t end = bytes.find("\n----\n", at);
      if (end == std::string::npos) end = bytes.size();
      std::ofstream(folder / name, std::ios::binary) << bytes.substr(at, end - at + (end < bytes.size() ? 1 : 0));
      at = end + 6;
    }
  }
  const std::string f = feed.string();
  for (const char* to : {"B", "b"}) {
    const char* argv[] = {"quaywise-gtfs", "timetable", f.c_str(), "A", to, "--weekday", "2026-12-23", "--weekend", "2026-12-26"};
    std::ostringstream out, err;
    const int status = quaywise::gtfs::runcommand(9, argv, out, err);
    require(status >= 0 && status <= 2, "status 0, 1 or 2");
    require(!err.str().empty() || status == 0, "a failure says why");
    checkshown(err.str());
    if (status == 0) checktimetable(out.str(), err.str());
    else require(out.str().empty(), "nothing written on failure");
  }
  const char* argv[] = {"quaywise-gtfs", "stops", f.c_str(), "a"};
  std::ostringstream out, err;
  const int status = quaywise::gtfs::runcommand(4, argv, out, err);
  require(status == 0 || status == 1, "stops ends with 0 or 1");
  checkshown(err.str());
  std::string listed = out.str();
  for (char& c : listed)
    if (c == '\t') c = ' ';
  checkshown(listed);
  return 0;
}
