#include <gtest/gtest.h>
#include <sys/stat.h>

#include "gtfs_support.h"

namespace quaywise::gtfs::testing {
namespace {

const std::string baseOutput = "Dep.  Quayside          Arr.  Harbour Point    mins  mins\r\n" +
                               filled("d0606:00 Harbour Point     06:20 Platform 1") + "\r\n";

Result timetable(const std::string& feed) {
  std::vector<std::string> a{"timetable", feed, "Quayside", "Harbour Point"};
  a.insert(a.end(), dates.begin(), dates.end());
  return run(a);
}

std::string crlf(const std::string& s) {
  std::string out;
  for (const char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(GtfsFeeds, LegalFeedsInEveryShapeGiveTheSameTimetable) {
  const struct {
    const char* what;
    std::function<void(Tables&)> change;
  } cases[] = {
      {"as it is", [](Tables&) {}},
      {"byte-order marks", [](Tables& t) { for (auto& [n, b] : t) b = "\xEF\xBB\xBF" + b; }},
      {"CR LF", [](Tables& t) { for (auto& [n, b] : t) b = crlf(b); }},
      {"every field quoted",
       [](Tables& t) {
         t["stops.txt"] =
             "\"stop_id\",\"stop_name\",\"location_type\",\"parent_station\",\"platform_code\"\n"
             "\"QS\",\"Quayside\",\"1\",\"\",\"\"\n\"QS1\",\"Quayside\",\"0\",\"QS\",\"1\"\n"
             "\"HP\",\"Harbour Point\",\"1\",\"\",\"\"\n\"HP1\",\"Harbour Point\",\"0\",\"HP\",\"\"\n";
       }},
      {"columns in another order, extra columns",
       [](Tables& t) {
         t["stop_times.txt"] =
             "stop_sequence,shape_dist_traveled,stop_id,departure_time,timepoint,arrival_time,trip_id\n"
             "3,9.5,HP1,06:20:00,1,06:20:00,T1\n1,0,QS1,06:00:00,1,06:00:00,T1\n2,4.1,MR,06:11:00,0,06:10:00,T1\n";
       }},
      {"extra files and header-only optional files",
       [](Tables& t) {
         t["shapes.txt"] = "shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence\nS,1,2,1\n";
         t["frequencies.txt"] = "trip_id,start_time,end_time,headway_secs\n";
         t["calendar_dates.txt"] = "service_id,date,exception_type\r\n";
         t["agency.txt"] = "agency_name,agency_url,agency_timezone\nX,http://x,Europe/London\n";
       }},
      {"calendar_dates.txt only",
       [](Tables& t) {
         t.erase("calendar.txt");
         t["calendar_dates.txt"] = "service_id,date,exception_type\nWK,20261223,1\nWE,20261226,1\n";
       }},
      {"stop_times.txt rows mixed across trips",
       [](Tables& t) {
         t["trips.txt"] += "R1,WE,T9,Other\n";
         t["stop_times.txt"] =
             "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
             "T1,06:20:00,06:20:00,HP1,3\nT9,05:00:00,05:00:00,HP1,1\nT1,06:10:00,06:11:00,MR,2\n"
             "T9,05:10:00,05:10:00,QS1,2\nT1,06:00:00,06:00:00,QS1,1\n";
       }},
  };
  for (const auto& c : cases) {
    Tables t = basefeed();
    c.change(t);
    TempDir d;
    for (const std::string& feed : {writefeed(d, t), writezip(d, t), writezip(d, t, "gtfs-2026/", "nested.zip")}) {
      const Result r = timetable(feed);
      EXPECT_EQ(r.status, 0) << c.what << " in " << feed << ": " << r.err;
      EXPECT_EQ(r.out, baseOutput) << c.what << " in " << feed;
    }
  }
}

TEST(GtfsFeeds, ALargeZipReadsWholeWhileItsTablesAreReadTogether) {
  // Tables large enough that stop_times.txt is inflated while trips.txt is
  // still being read from the same zip.
  Tables t = basefeed();
  std::string trips = "route_id,service_id,trip_id,trip_headsign\n";
  std::string times = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n";
  char line[160];
  for (int i = 0; i < 60000; ++i) {
    std::snprintf(line, sizeof line, "R1,%s,trip-number-%06d,Headsign of trip %d\n", i % 2 == 0 ? "WK" : "WE", i, i);
    trips += line;
    const int m = (i * 7) % (20 * 60) + 60;
    std::snprintf(line, sizeof line, "trip-number-%06d,%02d:%02d:00,%02d:%02d:00,%s,1\ntrip-number-%06d,%02d:%02d:00,%02d:%02d:00,MR,2\n",
                  i, m / 60, m % 60, m / 60, m % 60, i < 150 ? "QS1" : "HP1", i, m / 60 + 1, m % 60, m / 60 + 1, m % 60);
    times += line;
  }
  t["trips.txt"] = trips;
  t["stop_times.txt"] = times;
  TempDir d;
  const std::string feed = writezip(d, t);
  for (int round = 0; round < 10; ++round) {
    const Result r = run({"timetable", feed, "Quayside", "Mill Road", "--weekday", "2026-12-23", "--weekend", "2026-12-26"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(trainlines(r.out).size(), 150u);
  }
}

TEST(GtfsFeeds, QuotedTextWithCommasQuotesAndLineBreaks) {
  Tables t = basefeed();
  t["trips.txt"] = "route_id,service_id,trip_id,trip_headsign\r\nR1,WK,T1,\"Harb, \"\"Pt\"\"\r\nEast\"\r\n";
  TempDir d;
  const Result r = timetable(writezip(d, t));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(trainlines(r.out), (std::vector<std::string>{"d0606:00 Harb, \"Pt\" East   06:20 Platform 1"}));
}

// Each broken feed: status 1, one message naming the file, the line and the
// column, and nothing written.
TEST(GtfsFeeds, BrokenFeedsGetOneClearMessage) {
  const struct {
    const char* what;
    std::function<void(Tables&)> change;
    const char* says;
  } cases[] = {
      {"no stops.txt", [](Tables& t) { t.erase("stops.txt"); }, "stops.txt: the required file is missing"},
      {"no trips.txt", [](Tables& t) { t.erase("trips.txt"); }, "trips.txt: the required file is missing"},
      {"no calendar at all", [](Tables& t) { t.erase("calendar.txt"); }, "neither calendar.txt nor calendar_dates.txt"},
      {"empty stop_times.txt", [](Tables& t) { t["stop_times.txt"] = ""; }, "stop_times.txt:1: the file is empty"},
      {"no stop_name column",
       [](Tables& t) { t["stops.txt"] = "stop_id,location_type\nQS,1\n"; },
       "stops.txt:1: the required column stop_name is missing"},
      {"no stop_sequence column",
       [](Tables& t) { t["stop_times.txt"] = "trip_id,arrival_time,departure_time,stop_id\nT1,06:00:00,06:00:00,QS1\n"; },
       "stop_times.txt:1: the required column stop_sequence is missing"},
      {"unterminated quote",
       [](Tables& t) { t["stops.txt"] += "X,\"Nowhere,0,,\n"; },
       "stops.txt:8: column stop_name: the quoted field that begins on line 8 is never closed"},
      {"invalid UTF-8",
       [](Tables& t) { t["stops.txt"] += "X,Caf\xE9,0,,\n"; },
       "stops.txt:8: column stop_name: invalid UTF-8"},
      {"a time past 59 minutes",
       [](Tables& t) {
         t["stop_times.txt"] = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\nT1,25:61:00,25:61:00,QS1,1\n";
       },
       "stop_times.txt:2: column departure_time: '25:61:00' is not a time"},
      {"a stop_sequence twice",
       [](Tables& t) { t["stop_times.txt"] += "T1,06:30:00,06:30:00,HP1,1\n"; },
       "stop_times.txt:5: column stop_sequence: 1 is used twice in the trip 'T1' (also on line 2)"},
      {"a stop_sequence that is no number",
       [](Tables& t) { t["stop_times.txt"] += "T1,06:30:00,06:30:00,MR,x\n"; },
       "stop_times.txt:5: column stop_sequence: 'x' is not a stop sequence"},
      {"a kept trip not in trips.txt",
       [](Tables& t) { t["stop_times.txt"] += "T7,06:30:00,06:30:00,QS1,1\n"; },
       "stop_times.txt:5: column trip_id: the trip 'T7' is not in trips.txt"},
      {"a trip naming an unknown service",
       [](Tables& t) { t["trips.txt"] += "R1,NEVER,T2,x\n"; },
       "trips.txt:3: column service_id: the service 'NEVER' is in neither calendar.txt nor calendar_dates.txt"},
      {"a trip naming an unknown route",
       [](Tables& t) { t["trips.txt"] += "R9,WK,T2,x\n"; },
       "trips.txt:3: column route_id: the route 'R9' is not in routes.txt"},
      {"a calendar date that is none",
       [](Tables& t) { t["calendar.txt"] += "X,1,1,1,1,1,0,0,2026-01-01,20271231\n"; },
       "calendar.txt:4: column start_date: '2026-01-01' is not a date (YYYYMMDD)"},
      {"a pickup type that is none",
       [](Tables& t) {
         t["stop_times.txt"] =
             "trip_id,arrival_time,departure_time,stop_id,stop_sequence,pickup_type\nT1,06:00:00,06:00:00,QS1,1,7\n";
       },
       "stop_times.txt:2: column pickup_type: '7' is not 0, 1, 2 or 3"},
      {"stops.txt with CR alone at its line ends",
       [](Tables& t) { std::replace(t["stops.txt"].begin(), t["stops.txt"].end(), '\n', '\r'); },
       "stops.txt:1: the lines end with CR alone"},
      {"trips.txt with CR alone at its line ends",
       [](Tables& t) { t["trips.txt"] = "route_id,service_id,trip_id\rR1,WK,T1\r"; },
       "trips.txt:1: the lines end with CR alone"},
      {"a quoted header with CR alone at its line ends",
       [](Tables& t) { t["routes.txt"] = "\"route_id\",route_type\rR1,2\r"; },
       "routes.txt:1: the lines end with CR alone"},
      {"a column named twice",
       [](Tables& t) { t["stops.txt"] = "stop_id,stop_name,location_type,stop_name\nQS,Quayside,1,Quay\n"; },
       "stops.txt:1: the column 'stop_name' is named twice"},
      {"a column named twice with blanks around it",
       [](Tables& t) { t["stop_times.txt"] = "trip_id,arrival_time,departure_time,stop_id,stop_sequence, trip_id\n"; },
       "stop_times.txt:1: the column 'trip_id' is named twice"},
  };
  for (const auto& c : cases) {
    Tables t = basefeed();
    c.change(t);
    TempDir d;
    for (const std::string& feed : {writefeed(d, t), writezip(d, t)}) {
      const fs::path dir = d.path() / "menu";
      std::vector<std::string> a{"menu", feed, dir.string(), "--title", "T", "Quayside", "Harbour Point"};
      a.insert(a.end(), dates.begin(), dates.end());
      const Result r = run(a);
      EXPECT_EQ(r.status, 1) << c.what << " in " << feed << ": " << r.err;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_FALSE(fs::exists(dir)) << c.what;
    }
  }
}

// A zip of the base feed, its members deflated.
std::string zipbytes(const TempDir& d) { return readfile(writezip(d, basefeed(), "", "good.zip")); }

TEST(GtfsFeeds, BrokenZipsGetOneClearMessage) {
  TempDir d;
  const std::string good = zipbytes(d);
  const std::size_t central = good.find(std::string("PK\x01\x02", 4));
  ASSERT_NE(central, std::string::npos);
  // The member that stop_times.txt is: its local header, its central entry.
  const std::size_t local = good.find("stop_times.txt") - 30;
  const std::size_t entry = good.find("stop_times.txt", central) - 46;
  ASSERT_EQ(good.substr(local, 4), std::string("PK\x03\x04", 4));
  ASSERT_EQ(good.substr(entry, 4), std::string("PK\x01\x02", 4));
  auto le32 = [](const std::string& s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
  };
  auto put32 = [](std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xFF);
  };
  const std::uint32_t size = le32(good, local + 22);
  const std::size_t data = local + 30 + (le32(good, local + 26) & 0xFFFF) + (le32(good, local + 28) & 0xFFFF);

  std::string smaller = good;  // declares fewer bytes than it inflates to
  put32(smaller, local + 22, size - 10);
  put32(smaller, entry + 24, size - 10);
  std::string corrupt = good;  // compressed bytes changed
  for (std::size_t i = data + 2; i < data + 12; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
  std::string larger = good;  // declares more bytes than it inflates to
  put32(larger, local + 22, size + 10);
  put32(larger, entry + 24, size + 10);
  std::string badcrc = good;  // the bytes inflate rightly, the CRC is another
  put32(badcrc, local + 14, le32(good, local + 14) ^ 1);
  put32(badcrc, entry + 16, le32(good, entry + 16) ^ 1);
  std::string cut = good;  // the compressed data declared shorter than it is
  put32(cut, local + 18, le32(good, local + 18) / 2);
  put32(cut, entry + 20, le32(good, entry + 20) / 2);

  // Two members named stops.txt: the second one's name changed in its
  // local header and its central entry alike.
  Tables twice = basefeed();
  twice["stopsXtxt"] = twice["stops.txt"];
  std::string doubled = readfile(writezip(d, twice, "", "twice.zip"));
  for (std::size_t at = doubled.find("stopsXtxt"); at != std::string::npos; at = doubled.find("stopsXtxt", at))
    doubled[at + 5] = '.';

  const struct {
    const char* what;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"an empty file", "", "not a readable zip"},
      {"a table twice", doubled, "broken.zip: the zip holds stops.txt twice"},
      {"a truncated zip", good.substr(0, good.size() / 2), "not a readable zip"},
      {"not a zip at all", "stop_id,stop_name\n", "not a readable zip"},
      {"corrupt compressed data", corrupt, "stop_times.txt: the zip member"},
      {"a member that inflates past its declared size", smaller, "stop_times.txt: the zip member inflates past the"},
      {"a member that ends before its declared size", larger, "stop_times.txt: the zip member ends after"},
      {"a CRC that does not match", badcrc, "stop_times.txt: the zip member is corrupt (its CRC does not match)"},
      {"compressed data cut short", cut, "stop_times.txt: the zip member is truncated"},
  };
  for (const auto& c : cases) {
    writefile(d.path() / "broken.zip", c.bytes);
    const Result r = timetable(d / "broken.zip");
    EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.what;
  }
}

TEST(GtfsFeeds, ATableThatIsNoRegularFileIsRefusedWithoutWaiting) {
  const struct {
    const char* table;
    std::function<void(const fs::path&)> make;
    std::string says;
  } cases[] = {
      {"stop_times.txt", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, "it is a FIFO, not a regular file"},
      {"calendar.txt", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, "it is a FIFO, not a regular file"},
      {"calendar_dates.txt", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, "it is a FIFO, not a regular file"},
      {"trips.txt", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "it is a character device, not a regular file"},
      {"stops.txt", [](const fs::path& p) { fs::create_directories(p); }, "it is a folder, not a regular file"},
  };
  for (const auto& c : cases) {
    TempDir d;
    const std::string feed = writefeed(d, basefeed());
    fs::remove(fs::path(feed) / c.table);
    c.make(fs::path(feed) / c.table);
    const Result r = timetable(feed);
    EXPECT_EQ(r.status, 1) << c.table << ": " << r.err;
    EXPECT_EQ(r.err, "quaywise-gtfs: " + feed + "/" + c.table + ": cannot be read: " + c.says + "\n") << c.table;
    EXPECT_EQ(r.out, "");
  }
  // Nor is a FEED that is a FIFO waited for.
  TempDir d;
  ASSERT_EQ(::mkfifo((d / "feed.zip").c_str(), 0600), 0);
  const Result r = timetable(d / "feed.zip");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quaywise-gtfs: " + d / "feed.zip" + ": cannot be read: it is a FIFO, not a regular file\n");
}

TEST(GtfsFeeds, AMissingFeedIsAReadError) {
  const Result r = timetable("/nonexistent/feed.zip");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("/nonexistent/feed.zip: cannot be opened"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quaywise::gtfs::testing
