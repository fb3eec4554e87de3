#include "gtfs/read/zones.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "gtfs/read/fields.h"

namespace quaywise::gtfs {

namespace {

std::string zoneinfo() {
  const char* dir = std::getenv("TZDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo";
}

// A path's zone name: what follows "zoneinfo/" in it.
std::string namefrompath(const std::string& path) {
  const std::string marker = "zoneinfo/";
  const std::size_t at = path.rfind(marker);
  return at == std::string::npos ? path : path.substr(at + marker.size());
}

// The bytes of a file, or nothing when it cannot be read.
bool readall(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  bytes = s.str();
  return !in.bad() && !bytes.empty();
}

}  // namespace

namespace {

std::string readzonecolumns(const Feed& feed) {
  if (auto r = feed.table("agency.txt", false)) {
    const int c = r->column("agency_timezone");
    while (c >= 0 && r->next()) {
      const std::string_view zone = trim(r->text(c));
      if (!zone.empty()) return std::string(zone);
    }
  }
  auto r = feed.table("stops.txt", false);
  const int c = r ? r->column("stop_timezone") : -1;
  std::string found;
  while (c >= 0 && r->next()) {
    const std::string_view zone = trim(r->text(c));
    if (zone.empty()) continue;
    if (!found.empty() && zone != found) return std::string();
    found = zone;
  }
  return found;
}

}  // namespace

std::string readfeedzone(const Feed& feed) {
  // Nothing else of the feed needs these columns: a fault in their tables
  // only leaves the zone unknown.
  try {
    return readzonecolumns(feed);
  } catch (const FeedError&) {
    return std::string();
  }
}

Zone namedzone(const std::string& name) {
  Zone z{name, ""};
  // A name, not a path out of the database.
  if (!name.empty() && name.front() != '/' && name.find("..") == std::string::npos) z.file = zoneinfo() + "/" + name;
  return z;
}

Zone localzone() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr) {
    std::string name = tz;
    if (!name.empty() && name.front() == ':') name.erase(0, 1);
    // An empty TZ is UTC.
    if (name.empty()) return namedzone("UTC");
    if (name.front() == '/') return {namefrompath(name), name};
    return namedzone(name);
  }
  std::vector<char> link(4096);
  const ssize_t n = ::readlink("/etc/localtime", link.data(), link.size() - 1);
  if (n > 0) return {namefrompath(std::string(link.data(), static_cast<std::size_t>(n))), "/etc/localtime"};
  std::string named;
  if (readall("/etc/timezone", named)) {
    while (!named.empty() && (named.back() == '\n' || named.back() == ' ')) named.pop_back();
    if (!named.empty()) return {named, "/etc/localtime"};
  }
  if (::access("/etc/localtime", R_OK) == 0) return {"/etc/localtime", "/etc/localtime"};
  // Without a zone of its own, the C library takes UTC.
  return namedzone("UTC");
}

bool samezone(const Zone& a, const Zone& b) {
  if (a.name == b.name) return true;
  std::string x, y;
  return !a.file.empty() && !b.file.empty() && readall(a.file, x) && readall(b.file, y) && x == y;
}

}  // namespace quaywise::gtfs
