#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unicode/uvernum.h>

#include <cstdlib>

#include "gtfs/feed.h"
#include "gtfs/fetch.h"
#include "gtfs/text.h"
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

// ICU and libcurl are loaded only when a name or the feed needs them: a
// name needs ICU for a letter it transliterates. The zip is read without
// libzip and what it brings (libcrypto, libbz2, libz).
TEST(GtfsLibraries, IcuAndLibcurlAreLoadedOnlyWhenNeeded) {
  const char* const zipLibraries[] = {"libzip.so", "libcrypto.so", "libbz2.so", "libz.so"};
  const auto named = [](const std::string& name) {
    Tables feed = basefeed();
    feed["stops.txt"] = "stop_id,stop_name,location_type,parent_station,platform_code\n"
                        "QS,Quayside,1,,\nQS1,Quayside,0,QS,1\nQS2,Quayside,0,QS,2\nMR,Mill Road,0,,\n"
                        "HP," + name + ",1,,\nHP1," + name + ",0,HP,\n";
    return feed;
  };
  const struct {
    const char* what;
    Tables feed;
    const char* args;  // after FEED
    bool icu;
  } cases[] = {
      {"names the code page holds", basefeed(), "QS HP", false},
      {"accented letters it does not hold", named("Győr–Čerheim Point"), "QS HP", false},
      {"a letter to transliterate", named("Łowicz Point"), "QS HP", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string feed = writezip(d, c.feed);
    const Loaded l = runbinary(d, "timetable '" + feed + "' " + c.args + " --weekday 2026-12-23 --weekend 2026-12-26");
    EXPECT_EQ(l.status, 0);
    ASSERT_TRUE(l.has("libisal.so")) << "no account of the loaded libraries:\n" << l.files;
    for (const char* soname : zipLibraries) EXPECT_FALSE(l.has(soname)) << soname << "\n" << l.files;
    EXPECT_EQ(l.has("libicui18n.so"), c.icu) << l.files;
    EXPECT_EQ(l.has("libicuuc.so"), c.icu) << l.files;
    EXPECT_FALSE(l.has("libcurl.so")) << l.files;
  }
  TempDir d;
  const Loaded help = runbinary(d, "--help");
  EXPECT_EQ(help.status, 0);
  ASSERT_TRUE(help.has("libc.so")) << "no account of the loaded libraries:\n" << help.files;
  for (const char* soname : {"libicuuc.so", "libcurl.so"}) EXPECT_FALSE(help.has(soname)) << soname << "\n" << help.files;
  for (const char* soname : zipLibraries) EXPECT_FALSE(help.has(soname)) << soname << "\n" << help.files;
}

// What is loaded in place of libcurl or ICU that does not serve is refused
// with a message naming what was wanted, never called.
TEST(GtfsLibraries, ALibraryThatIsNotTheOneWantedIsRefusedByName) {
  const struct {
    void (*open)(const char* soname);
    const char* soname;
    const char* start;  // of the message; empty: loads
    const char* names;  // what the message names too
  } cases[] = {
      {opencurl, "libcurl.so.4", "", ""},
      {opencurl, "libquaywise-none.so.1", "libcurl cannot be loaded (", "libquaywise-none.so.1: cannot open shared object file"},
      // A library without the functions: the first one looked up is named.
      {opencurl, "libz.so.1", "libcurl cannot be used (", "libz.so.1: undefined symbol: curl_global_init)"},
      {openicu, "libicui18n.so." U_ICU_VERSION_SHORT, "", ""},
      {openicu, "libquaywise-none.so.1", "ICU (libquaywise-none.so.1) cannot be loaded for the names (",
       "libquaywise-none.so.1: cannot open shared object file"},
      {openicu, "libz.so.1", "ICU (libz.so.1) cannot be loaded for the names (", "undefined symbol: u_charType"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.open == opencurl ? "libcurl: " : "ICU: ") + c.soname);
    std::string message;
    try {
      c.open(c.soname);
    } catch (const FeedError& e) {
      message = e.what();
    }
    EXPECT_EQ(message.rfind(c.start, 0), 0u) << message;
    EXPECT_NE(message.find(c.names), std::string::npos) << message;
    EXPECT_EQ(message.empty(), *c.start == '\0') << message;
  }
}

}  // namespace
}  // namespace quaywise::gtfs::testing
