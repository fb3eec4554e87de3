#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "gtfs_support.h"

namespace quaywise::gtfs::testing {
namespace {

// The shared libraries the built quaywise-gtfs loads in one run, by the
// dynamic loader's own account (LD_DEBUG=files), with its exit status.
struct Loaded {
  int status = -1;
  std::string files;
  bool has(const std::string& soname) const { return files.find("file=" + soname) != std::string::npos; }
};

Loaded runbinary(const TempDir& d, const std::string& args) {
  const std::string log = d / "ld";
  const std::string command = "LD_DEBUG=files LD_DEBUG_OUTPUT='" + log + "' '" QUAYWISE_GTFS_BINARY "' " + args +
                              " >/dev/null 2>&1";
  Loaded l;
  const int rc = std::system(command.c_str());
  l.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  for (const auto& e : fs::directory_iterator(d.path()))
    if (e.path().filename().string().rfind("ld.", 0) == 0) {
      l.files += readfile(e.path());
      fs::remove(e.path());
    }
  return l;
}

// The zip is read by the import itself, without libzip.
TEST(GtfsLibraries, TheZipIsReadWithoutLibzip) {
  TempDir d;
  const std::string feed = writezip(d, basefeed());
  const Loaded l = runbinary(d, "timetable '" + feed + "' QS HP --weekday 2026-12-23 --weekend 2026-12-26");
  EXPECT_EQ(l.status, 0);
  ASSERT_TRUE(l.has("libisal.so")) << "no account of the loaded libraries:\n" << l.files;
  EXPECT_FALSE(l.has("libzip.so")) << l.files;
}

}  // namespace
}  // namespace quaywise::gtfs::testing
