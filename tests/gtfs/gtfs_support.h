// Small feeds written by the tests, and quaywise-gtfs run on them.
#pragma once

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gtfs/commands.h"

namespace quaywise::gtfs::testing {

namespace fs = std::filesystem;

using Tables = std::map<std::string, std::string>;

// A small line: Quayside (a station with platforms 1 and 2), Mill Road (a
// stop on its own) and Harbour Point (a station with one platform); weekday
// and weekend services for all of 2026 and 2027.
inline Tables basefeed() {
  return {
      {"stops.txt",
       "stop_id,stop_name,location_type,parent_station,platform_code\n"
       "QS,Quayside,1,,\n"
       "QS1,Quayside,0,QS,1\n"
       "QS2,Quayside,0,QS,2\n"
       "MR,Mill Road,0,,\n"
       "HP,Harbour Point,1,,\n"
       "HP1,Harbour Point,0,HP,\n"},
      {"routes.txt", "route_id,route_short_name,route_long_name,route_type\nR1,H,Harbour Line,2\n"},
      {"calendar.txt",
       "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
       "WK,1,1,1,1,1,0,0,20260101,20271231\n"
       "WE,0,0,0,0,0,1,1,20260101,20271231\n"},
      {"trips.txt", "route_id,service_id,trip_id,trip_headsign\nR1,WK,T1,Harbour Point\n"},
      {"stop_times.txt",
       "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
       "T1,06:00:00,06:00:00,QS1,1\n"
       "T1,06:10:00,06:11:00,MR,2\n"
       "T1,06:20:00,06:20:00,HP1,3\n"},
  };
}

class TempDir {
 public:
  TempDir() {
    std::string t = (fs::temp_directory_path() / "quaywise-gtfs-test-XXXXXX").string();
    if (mkdtemp(t.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = t;
  }
  ~TempDir() {
    std::error_code e;
    fs::remove_all(path_, e);
  }
  const fs::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

inline void writefile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << bytes;
}

inline std::string readfile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The tables as a folder.
inline std::string writefeed(const TempDir& dir, const Tables& tables, const std::string& name = "feed") {
  for (const auto& [file, bytes] : tables) writefile(dir.path() / name / file, bytes);
  return dir / name;
}

// The tables as a zip, under folder/ inside it when folder is given.
inline std::string writezip(const TempDir& dir, const Tables& tables, const std::string& folder = "",
                            const std::string& name = "feed.zip") {
  const std::string path = dir / name;
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (z == nullptr) throw std::runtime_error("zip_open");
  for (const auto& [file, bytes] : tables) {
    zip_source_t* s = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    const zip_int64_t i = zip_file_add(z, (folder + file).c_str(), s, ZIP_FL_OVERWRITE);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 9);
  }
  if (zip_close(z) != 0) throw std::runtime_error("zip_close");
  return path;
}

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

inline Result run(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"quaywise-gtfs"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  Result r;
  r.status = runcommand(static_cast<int>(argv.size()), argv.data(), out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// The dates most tests import: a Wednesday and a Saturday.
inline const std::vector<std::string> dates{"--weekday", "2026-12-23", "--weekend", "2026-12-26"};

inline std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Result timetable(const std::string& feed, const std::string& from, const std::string& to,
                        const std::vector<std::string>& more = dates) {
  return run(with({"timetable", feed, from, to}, more));
}

// The lines of a file written with CR LF line ends, without them.
inline std::vector<std::string> crlflines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t e = bytes.find("\r\n", at);
    if (e == std::string::npos) {
      lines.push_back("NO CRLF:" + bytes.substr(at));
      break;
    }
    lines.push_back(bytes.substr(at, e - at));
    at = e + 2;
  }
  return lines;
}

// The train lines of a timetable file, without the blanks that fill each
// to column 48 (the alignment is tested on its own).
inline std::vector<std::string> trainlines(const std::string& bytes) {
  std::vector<std::string> lines = crlflines(bytes);
  if (!lines.empty()) lines.erase(lines.begin());
  for (std::string& l : lines)
    while (!l.empty() && l.back() == ' ') l.pop_back();
  return lines;
}

// A train line as written: blanks to column 48.
inline std::string filled(std::string line) {
  line.resize(48, ' ');
  return line;
}

// quaywise --check on a folder of written files, run as the viewer would be
// (a copy of the binary in the folder): its status and output.
inline Result check(const fs::path& dir) {
  const fs::path bin = dir / "quaywise";
  fs::copy_file(QUAYWISE_BINARY, bin, fs::copy_options::overwrite_existing);
  Result r;
  FILE* p = popen(("'" + bin.string() + "' --check 2>&1").c_str(), "r");
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  fs::remove(bin);
  return r;
}

}  // namespace quaywise::gtfs::testing
