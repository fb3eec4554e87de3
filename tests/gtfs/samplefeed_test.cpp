// The whole invented network of the npm package sample-gtfs-feed, installed
// by scripts/setup-test-tools.
#include <gtest/gtest.h>

#include "gtfs_support.h"

namespace quaywise::gtfs::testing {
namespace {

TEST(GtfsSampleFeed, ImportsTheWholeNetworkCleanly) {
  const fs::path feed = fs::path(QUAYWISE_SAMPLE_FEED) / "gtfs.zip";
  QUAYWISE_NEED(fs::exists(feed), feed.string() + " is missing: run scripts/setup-test-tools");
  TempDir d;
  const fs::path dir = d.path() / "sample";
  const Result r = run({"menu", feed.string(), dir.string(), "--title", "Sample network", "International Airport (ABC)",
                        "center", "center", "airport", "airport", "museum", "--weekday", "2019-05-08", "--weekend",
                        "2019-05-11"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The Babbage tram runs every 5 minutes from 08:00 to 08:55 on working
  // days (Monday to Saturday) from its 13:14 template; not on Sundays.
  const auto lines = trainlines(readfile(dir / "intecity.dat"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "d0808:00 Babbage (Downtown)08:16 Babbage"), 1);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("d08", 0) == 0; }), 12);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("w08", 0) == 0; }), 12);
  // Its Monday-to-Friday template at 13:14 is not a train of its own.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("d1301:14", 0) == 0; }), 0);
  EXPECT_NE(r.err.find("weekends as on Saturday 2019-05-11, 17 trains; Sunday 2019-05-12: 12 trains missing"),
            std::string::npos)
      << r.err;
  const Result c = check(dir);
  EXPECT_EQ(c.status, 0) << c.out;
  EXPECT_NE(c.out.find("3 timetable files: no findings"), std::string::npos) << c.out;
}

}  // namespace
}  // namespace quaywise::gtfs::testing
