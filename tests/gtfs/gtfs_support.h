// Small feeds written by the tests, and quaywise-gtfs run on them.
#pragma once

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gtfs/cli/commands.h"

namespace quaywise::gtfs::testing {

namespace fs = std::filesystem;

// A test that cannot run without something the set-up scripts install: at CI
// (CI set) a missing one fails the test, elsewhere the test is skipped with
// the reason.
#define QUAYWISE_NEED(present, reason)                                              \
  do {                                                                              \
    if (!(present)) {                                                               \
      if (std::getenv("CI") != nullptr) FAIL() << (reason) << " (needed at CI)";    \
      GTEST_SKIP() << (reason);                                                     \
    }                                                                               \
  } while (false)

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

// How zipped lays out an archive; the defaults give the plainest zip.
struct ZipShape {
  bool stored = false;      // members stored, not deflated
  bool descriptor = false;  // CRC and sizes after the data (flag bit 3), zeros in the local headers
  bool zip64 = false;       // sizes and offsets in zip64 extra fields, counts in the zip64 end record
  std::string localextra{};  // an extra field in the local headers only
  std::string comment{};     // the archive's comment
};

inline void putle(std::string& s, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
}

// Raw deflate, with ISA-L.
inline std::string deflated(const std::string& bytes) {
  std::vector<std::uint8_t> level(ISAL_DEF_LVL1_DEFAULT);
  std::string out(bytes.size() + bytes.size() / 8 + 1024, '\0');
  isal_zstream z;
  isal_deflate_init(&z);
  z.level = 1;
  z.level_buf = level.data();
  z.level_buf_size = static_cast<std::uint32_t>(level.size());
  z.end_of_stream = 1;
  z.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<std::uint32_t>(bytes.size());
  z.next_out = reinterpret_cast<std::uint8_t*>(out.data());
  z.avail_out = static_cast<std::uint32_t>(out.size());
  if (isal_deflate(&z) != COMP_OK || z.internal_state.state != ZSTATE_END) throw std::runtime_error("isal_deflate");
  out.resize(z.total_out);
  return out;
}

// The bytes of a zip of these members (name, bytes), laid out as shape says.
inline std::string zipped(const std::vector<std::pair<std::string, std::string>>& members, const ZipShape& shape = {}) {
  constexpr std::uint32_t wide = 0xFFFFFFFF;
  std::string out, central;
  for (const auto& member : members) {
    const std::string& name = member.first;
    const std::string& bytes = member.second;
    const std::string data = shape.stored ? bytes : deflated(bytes);
    const std::uint32_t crc = crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    const std::uint64_t header = out.size();
    // The fields both headers share, from the version needed to the sizes.
    auto common = [&](std::string& h, bool local) {
      const bool later = local && shape.descriptor;
      putle(h, shape.zip64 ? 45 : 20, 2);
      putle(h, shape.descriptor ? 8 : 0, 2);
      putle(h, shape.stored ? 0 : 8, 2);
      putle(h, 0x6000, 2);  // 12:00
      putle(h, 0x5D91, 2);  // 2026-12-17
      putle(h, later ? 0 : crc, 4);
      putle(h, shape.zip64 ? wide : later ? 0 : data.size(), 4);
      putle(h, shape.zip64 ? wide : later ? 0 : bytes.size(), 4);
    };
    std::string extra = shape.localextra;
    if (shape.zip64) {
      putle(extra, 1, 2);
      putle(extra, 16, 2);
      putle(extra, shape.descriptor ? 0 : bytes.size(), 8);
      putle(extra, shape.descriptor ? 0 : data.size(), 8);
    }
    putle(out, 0x04034b50, 4);
    common(out, true);
    putle(out, name.size(), 2);
    putle(out, extra.size(), 2);
    out += name + extra + data;
    if (shape.descriptor) {
      putle(out, 0x08074b50, 4);
      putle(out, crc, 4);
      putle(out, data.size(), shape.zip64 ? 8 : 4);
      putle(out, bytes.size(), shape.zip64 ? 8 : 4);
    }
    std::string wider;
    if (shape.zip64) {
      putle(wider, 1, 2);
      putle(wider, 24, 2);
      putle(wider, bytes.size(), 8);
      putle(wider, data.size(), 8);
      putle(wider, header, 8);
    }
    putle(central, 0x02014b50, 4);
    putle(central, 0x031E, 2);  // made on Unix
    common(central, false);
    putle(central, name.size(), 2);
    putle(central, wider.size(), 2);
    putle(central, 0, 2);  // comment
    putle(central, 0, 2);  // disk
    putle(central, 0, 2);  // internal attributes
    putle(central, 0100644u << 16, 4);
    putle(central, shape.zip64 ? wide : header, 4);
    central += name + wider;
  }
  const std::uint64_t at = out.size();
  out += central;
  if (shape.zip64) {
    const std::uint64_t record = out.size();
    putle(out, 0x06064b50, 4);
    putle(out, 44, 8);
    putle(out, 45, 2);
    putle(out, 45, 2);
    putle(out, 0, 4);
    putle(out, 0, 4);
    putle(out, members.size(), 8);
    putle(out, members.size(), 8);
    putle(out, central.size(), 8);
    putle(out, at, 8);
    putle(out, 0x07064b50, 4);
    putle(out, 0, 4);
    putle(out, record, 8);
    putle(out, 1, 4);
  }
  putle(out, 0x06054b50, 4);
  putle(out, 0, 2);
  putle(out, 0, 2);
  putle(out, shape.zip64 ? 0xFFFF : members.size(), 2);
  putle(out, shape.zip64 ? 0xFFFF : members.size(), 2);
  putle(out, shape.zip64 ? wide : central.size(), 4);
  putle(out, shape.zip64 ? wide : at, 4);
  putle(out, shape.comment.size(), 2);
  return out + shape.comment;
}

// The tables as a zip, under folder/ inside it when folder is given.
inline std::string writezip(const TempDir& dir, const Tables& tables, const std::string& folder = "",
                            const std::string& name = "feed.zip", const ZipShape& shape = {}) {
  std::vector<std::pair<std::string, std::string>> members;
  for (const auto& [file, bytes] : tables) members.emplace_back(folder + file, bytes);
  const std::string path = dir / name;
  writefile(path, zipped(members, shape));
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
