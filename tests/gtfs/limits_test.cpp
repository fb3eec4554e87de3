// What a feed may hold at most: records, text fields, zip members and the
// central directory. Past them the import stops with a message, having
// taken no more memory than they allow (bench/gtfs/crafted.py measures it).
#include <gtest/gtest.h>

#include <functional>

#include "gtfs/read/csv.h"
#include "gtfs/read/zip.h"
#include "gtfs_support.h"

namespace quaywise::gtfs::testing {
namespace {

// Rows at a stop no pair asks for, enough to make stop_times.txt a table
// split by several threads.
std::string otherrows(int n) {
  // Each row is one line, so n rows move the line number of whatever is appended after them by n.
  // The stop sequence climbs from 10, which keeps the rows from being copies of one another.
  std::string rows;
  for (int i = 0; i < n; ++i) rows += "T1,07:00:00,07:00:00,XX," + std::to_string(10 + i) + "\n";
  return rows;
}

TEST(GtfsLimits, ARecordOrTextPastItsLengthIsToldWithItsFileAndLine) {
  // As long as a whole record may be, so a single field in front of it already takes the record
  // past the limit.
  const std::string longest(longestRecord, 'x');
  // One byte over the limit: 4097 where 4096 are allowed.
  const std::string tooLongText(longestText + 1, 'y');
  const struct {
    const char* what;
    std::function<void(Tables&)> change;
    std::string says;
  } cases[] = {
      {"a line without end in stop_times.txt",
       [&](Tables& t) { t["stop_times.txt"] += "T1,07:00:00,07:00:00,XX,9," + longest + longest + longest; },
       "stop_times.txt:5: the record runs past 1 MiB, the longest a table may hold"},
      {"a long line among many rows of stop_times.txt",
       [&](Tables& t) { t["stop_times.txt"] += otherrows(40000) + "T1,07:00:00,07:00:00,XX,9," + longest + "\n" + otherrows(40000); },
       "stop_times.txt:40005: the record runs past 1 MiB"},
      {"a quote never closed in stop_times.txt",
       [&](Tables& t) { t["stop_times.txt"] += otherrows(100) + "T1,07:00:00,07:00:00,\"XX," + longest + longest; },
       "stop_times.txt:105: the record runs past 1 MiB"},
      {"a long line in stops.txt", [&](Tables& t) { t["stops.txt"] += "ZZ,Z," + longest + "\n"; },
       "stops.txt:8: the record runs past 1 MiB"},
      {"a long quoted field among many rows of trips.txt",
       [&](Tables& t) {
         for (int i = 0; i < 60000; ++i) t["trips.txt"] += "R1,WK,TT" + std::to_string(i) + ",X\n";
         t["trips.txt"] += "R1,WK,T9,\"" + longest + "\"\n";
       },
       "trips.txt:60003: the record runs past 1 MiB"},
      {"a stop name", [&](Tables& t) { t["stops.txt"] += "ZZ," + tooLongText + ",0,,\n"; },
       "stops.txt:8: column stop_name: 4097 bytes, longer than the 4096 a text field may have"},
      {"a trip id", [&](Tables& t) { t["trips.txt"] += "R1,WK," + tooLongText + ",X\n"; },
       "trips.txt:3: column trip_id: 4097 bytes, longer than the 4096"},
      {"a headsign at a stop asked for",
       [&](Tables& t) {
         t["stop_times.txt"] = "trip_id,arrival_time,departure_time,stop_id,stop_sequence,stop_headsign\n"
                               "T1,06:00:00,06:00:00,QS1,1," + tooLongText + "\nT1,06:20:00,06:20:00,HP1,3,\n";
       },
       "stop_times.txt:2: column stop_headsign: 4097 bytes, longer than the 4096"},
  };
  for (const auto& c : cases) {
    Tables t = basefeed();
    c.change(t);
    TempDir d;
    // The same spoiled tables are read from a zip and as writefeed lays them out; both ways must
    // give the same message.
    for (const std::string& feed : {writezip(d, t), writefeed(d, t)}) {
      const Result r = timetable(feed, "Quayside", "Harbour Point");
      EXPECT_EQ(r.status, 1) << c.what << ": " << r.err.substr(0, 300);
      EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err.substr(0, 300);
      // The text at fault is 4097 bytes or more, so a message under 400 bytes cannot be repeating
      // it.
      EXPECT_LT(r.err.size(), 400u) << c.what;
    }
  }
}

// Every stop and route is kept, and every headsign of the trips and calls
// kept once: many texts each within its length are refused once together
// they pass what the import keeps of them.
TEST(GtfsLimits, TheTextsKeptOfATablePastTheirSumAreTold) {
  // Eight bytes under the longest text leave room for the row number that the headsign cases put
  // in front, so no single text is refused for its own length.
  const std::string name(longestText - 8, 'n');
  // The division rounds down, so one row more passes the sum and the second is spare. For 16 MiB:
  // 16777216 / 4088 is 4104, and 4106 rows hold 16785328 bytes.
  auto rowsfor = [&](std::size_t most) { return most / name.size() + 2; };
  const struct {
    const char* what;
    std::function<void(Tables&)> change;
    std::string says;
  } cases[] = {
      {"stop names",
       [&](Tables& t) {
         for (std::size_t i = 0; i < rowsfor(mostKeptText); ++i)
           t["stops.txt"] += "Z" + std::to_string(i) + "," + name + ",0,,\n";
       },
       "column stop_name: the texts of stops.txt run past 64 MiB"},
      {"route names",
       [&](Tables& t) {
         for (std::size_t i = 0; i < rowsfor(mostKeptText); ++i)
           t["routes.txt"] += "Q" + std::to_string(i) + ",," + name + ",2\n";
       },
       "column route_long_name: the texts of routes.txt run past 64 MiB"},
      {"trip headsigns",
       [&](Tables& t) {
         // The number in front makes each headsign different; equal ones are kept once and would
         // not add up. Each trip calls at both stops of the pair, so that it is among the trips
         // kept.
         for (std::size_t i = 0; i < rowsfor(mostHeadsignText); ++i) {
           const std::string id = "TH" + std::to_string(i);
           t["trips.txt"] += "R1,WK," + id + "," + std::to_string(i) + name + "\n";
           t["stop_times.txt"] += id + ",07:00:00,07:00:00,QS1,1\n" + id + ",07:20:00,07:20:00,HP1,2\n";
         }
       },
       "column trip_headsign: the headsigns of the trips kept run past 16 MiB"},
      {"call headsigns",
       [&](Tables& t) {
         std::string& rows = t["stop_times.txt"];
         rows = "trip_id,arrival_time,departure_time,stop_id,stop_sequence,stop_headsign\n";
         for (std::size_t i = 0; i < rowsfor(mostHeadsignText); ++i) {
           const std::string id = "TH" + std::to_string(i);
           // The trips share the headsign X, so the texts of the trips stay tiny and only the sum
           // for the calls can be passed.
           t["trips.txt"] += "R1,WK," + id + ",X\n";
           rows += id + ",07:00:00,07:00:00,QS1,1," + std::to_string(i) + name + "\n" + id + ",07:20:00,07:20:00,HP1,2,\n";
         }
       },
       "column stop_headsign: the headsigns and tracks of the calls kept run past 16 MiB"},
  };
  for (const auto& c : cases) {
    Tables t = basefeed();
    c.change(t);
    TempDir d;
    const Result r = timetable(writezip(d, t), "Quayside", "Harbour Point");
    EXPECT_EQ(r.status, 1) << c.what << ": " << r.err.substr(0, 300);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err.substr(0, 300);
  }
  // Within the sums they are read.
  Tables t = basefeed();
  // 1000 names of 4088 bytes are about 4 MB, well under 64 MiB.
  for (int i = 0; i < 1000; ++i) t["stops.txt"] += "Z" + std::to_string(i) + "," + name + ",0,,\n";
  t["trips.txt"] = "route_id,service_id,trip_id,trip_headsign\nR1,WK,T1," + name + "\n";
  TempDir d;
  const Result r = timetable(writezip(d, t), "Quayside", "Harbour Point");
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 300);
}

TEST(GtfsLimits, RecordsAndTextsJustWithinTheirLengthsAreRead) {
  // Long rows at another stop wherever the pieces of the split table end,
  // a quoted one with line breaks, and names of the longest text.
  Tables t = basefeed();
  std::string& rows = t["stop_times.txt"];
  // The prefix has 26 bytes. With i = 0 the filler has 1048576 - 26 - 1 bytes, so the row and its
  // line break fill exactly 1 MiB; each later long row is 7 bytes shorter, with more short rows in
  // front.
  const std::string prefix = "T1,07:00:00,07:00:00,XX,9,";
  for (int i = 0; i < 6; ++i)
    rows += otherrows(1000 * i) + prefix + std::string(longestRecord - prefix.size() - 1 - 7 * i, 'x') + "\n";
  // Inside quotes a line break is data, so these half a million lines are one record of about 512
  // KiB.
  rows += "T1,07:00:00,07:00:00,XX,9,\"" + std::string(longestRecord / 2, '\n') + "\"\n";
  const std::string name(longestText, 'n');
  t["stops.txt"] += "LN," + name + ",0,,\n";
  // T1 also calls at the stop with the longest name, so asking for that name as the destination
  // must find a train.
  t["stop_times.txt"] += "T1,06:30:00,06:30:00,LN,4\n";
  TempDir d;
  for (const std::string& feed : {writezip(d, t), writefeed(d, t)}) {
    const Result r = timetable(feed, "Quayside", name);
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 300);
    EXPECT_EQ(trainlines(r.out), (std::vector<std::string>{"d0606:00 Harbour Point     06:30 Platform 1"}))
        << r.err.substr(0, 300);
  }
}

TEST(GtfsLimits, AZipOfTooManyMembersOrTooLargeADirectoryIsRefused) {
  TempDir d;
  std::vector<std::pair<std::string, std::string>> tables;
  for (const auto& [name, bytes] : basefeed()) tables.emplace_back(name, bytes);
  // Stored empty members, beside the tables: the most taken, one more.
  auto withmembers = [&](std::size_t n, std::size_t nameLength) {
    auto members = tables;
    for (std::size_t i = members.size(); i < n; ++i) {
      std::string name = "more/" + std::to_string(i);
      name.resize(std::max(name.size(), nameLength), '_');
      members.emplace_back(name, "");
    }
    return members;
  };
  // The last case has only 300 members, so the count cannot be what refuses it: its names alone
  // come to more than 17 million bytes, past the 16777216 of 16 MiB.
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> members;
    int status;
    std::string says;
  } cases[] = {
      {"the most members", withmembers(ZipArchive::mostEntries, 0), 0, "Quayside to Harbour Point"},
      {"one member more", withmembers(ZipArchive::mostEntries + 1, 0), 1,
       "broken.zip: not a readable zip (it has 65536 members; at most 65535 are read)"},
      {"a directory of long names", withmembers(300, 60000), 1,
       "broken.zip: not a readable zip (its central directory has 17722254 bytes; at most 16 MiB are read)"},
  };
  for (const auto& c : cases) {
    const std::string path = d / "broken.zip";
    // The classic end record of a zip holds the member count in 16 bits, too few for 65536, so the
    // zip64 records are written.
    writefile(path, zipped(c.members, {.stored = true, .zip64 = true}));
    const Result r = timetable(path, "Quayside", "Harbour Point");
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    // The accepted archive is checked here too, since the program tells of the pair it read on the
    // error stream even when it succeeds.
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
  }
}

}  // namespace
}  // namespace quaywise::gtfs::testing
