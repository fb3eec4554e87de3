/*
 * Runs the import on legal and broken GTFS data, as folders of tables and as zips, and checks the
 * status, the message and the timetable printed. Cases start from a small base feed, held as file
 * names with their bytes; a change edits those tables before they are written out, or edits bytes
 * of the finished zip at offsets found by Layout. Legal forms must print the same baseOutput,
 * while broken ones must end with status 1 and name the place. Because messages carry line and
 * entry numbers, the base feed's length and table order are part of what is expected here.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "gtfs_support.h"

namespace quaywise::gtfs::testing {
namespace {

// Holds the weekday train and no weekend row, so a variant that gains or loses a trip shows at
// once. The lines end with CR LF whatever line ends the feed has.
const std::string baseOutput = "Dep.  Quayside          Arr.  Harbour Point    mins  mins\r\n" +
                               filled("d0606:00 Harbour Point     06:20 Platform 1") + "\r\n";

// Asks for the journey of the base feed on the shared dates. Nothing is checked here: the status,
// the output and the error text go back to the caller, so broken feeds can use it too.
Result timetable(const std::string& feed) {
  std::vector<std::string> a{"timetable", feed, "Quayside", "Harbour Point"};
  a.insert(a.end(), dates.begin(), dates.end());
  return run(a);
}

// Puts a CR before each LF without looking at what stands there already, so the input must have
// plain LF ends: a CR LF would come out as CR CR LF.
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
         // The rows stand in the order 3, 1, 2 and the trip id comes last, so columns must be
         // found by their header and calls sorted by stop_sequence. The added columns must not
         // disturb either.
         t["stop_times.txt"] =
             "stop_sequence,shape_dist_traveled,stop_id,departure_time,timepoint,arrival_time,trip_id\n"
             "3,9.5,HP1,06:20:00,1,06:20:00,T1\n1,0,QS1,06:00:00,1,06:00:00,T1\n2,4.1,MR,06:11:00,0,06:10:00,T1\n";
       }},
      {"extra files and header-only optional files",
       [](Tables& t) {
         // A frequencies.txt or calendar_dates.txt that holds nothing but its header must act as
         // if it were absent, and the CR LF of the one table must be taken beside the LF of the
         // others.
         t["shapes.txt"] = "shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence\nS,1,2,1\n";
         t["frequencies.txt"] = "trip_id,start_time,end_time,headway_secs\n";
         t["calendar_dates.txt"] = "service_id,date,exception_type\r\n";
         t["agency.txt"] = "agency_name,agency_url,agency_timezone\nX,http://127.0.0.1/,Europe/London\n";
       }},
      {"calendar_dates.txt only",
       [](Tables& t) {
         // With no weekly calendar the services run on the listed dates alone. An exception_type
         // of 1 adds a date, so WK still runs on Wednesday 2026-12-23 and its train stays in the
         // result.
         t.erase("calendar.txt");
         t["calendar_dates.txt"] = "service_id,date,exception_type\nWK,20261223,1\nWE,20261226,1\n";
       }},
      {"stop_times.txt rows mixed across trips",
       [](Tables& t) {
         // T9 calls at Harbour Point before Quayside, the wrong way round for this journey, so it
         // adds no row. Its calls lie between those of T1, which therefore have to be gathered by
         // trip id and not by neighbouring lines.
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
    // The same tables go in as a folder, as a zip with the tables at its top and as a zip with
    // them inside one folder. The last has a file name of its own because both zips lie in d.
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
    // Even numbers run on weekdays and odd ones at weekends, which splits the 150 trains expected
    // below into 75 and 75.
    std::snprintf(line, sizeof line, "R1,%s,trip-number-%06d,Headsign of trip %d\n", i % 2 == 0 ? "WK" : "WE", i, i);
    trips += line;
    // m lies in 60 to 1259, so departures run from 01:00 to 20:59 and the second call, an hour
    // later, stays before midnight. For the first 150 trips i * 7 stays below 1200 (149 * 7 =
    // 1043), so their departures all differ and no two rows can be taken for one.
    const int m = (i * 7) % (20 * 60) + 60;
    // One call writes both rows of a trip, 85 characters in all, well inside the 160 of line;
    // snprintf would silently cut a longer text. The first 150 trips begin at QS1 and so run from
    // Quayside to Mill Road; the rest start at Harbour Point and serve as bulk.
    std::snprintf(line, sizeof line, "trip-number-%06d,%02d:%02d:00,%02d:%02d:00,%s,1\ntrip-number-%06d,%02d:%02d:00,%02d:%02d:00,MR,2\n",
                  i, m / 60, m % 60, m / 60, m % 60, i < 150 ? "QS1" : "HP1", i, m / 60 + 1, m % 60, m / 60 + 1, m % 60);
    times += line;
  }
  t["trips.txt"] = trips;
  t["stop_times.txt"] = times;
  TempDir d;
  const std::string feed = writezip(d, t);
  // The run is repeated because the tables are read at the same time, and how the reads interleave
  // may differ from round to round.
  for (int round = 0; round < 10; ++round) {
    const Result r = run({"timetable", feed, "Quayside", "Mill Road", "--weekday", "2026-12-23", "--weekend", "2026-12-26"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(trainlines(r.out).size(), 150u);
  }
}

TEST(GtfsFeeds, QuotedTextWithCommasQuotesAndLineBreaks) {
  Tables t = basefeed();
  // Inside the quotes a doubled quote stands for one, and the comma and the CR LF belong to the
  // field. On the printed row the line break, two characters long, becomes a single blank.
  t["trips.txt"] = "route_id,service_id,trip_id,trip_headsign\r\nR1,WK,T1,\"Harb, \"\"Pt\"\"\r\nEast\"\r\n";
  TempDir d;
  const Result r = timetable(writezip(d, t));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(trainlines(r.out), (std::vector<std::string>{"d0606:00 Harb, \"Pt\" East   06:20 Platform 1"}));
}

// A trip's calls are taken in the order of their stop_sequence, whatever
// the table's order: for a trip of few calls at the chosen stops and for
// one of many; and a sequence given twice is told with both its lines.
TEST(GtfsFeeds, CallsComeInTheirSequenceWhateverTheTablesOrder) {
  // Odd k call at QS1 and even k at HP1, so the trip passes the stations in turn, and the expected
  // row is the first pair in sequence: k = 1 at 06:01 and k = 2 at 06:02. With 21 calls the
  // sequences reach 210, so comparing them as text would put 100 right after 10 and give 06:10 as
  // the arrival.
  for (const int n : {3, 21}) {
    std::string st = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n";
    // Last first: the call of sequence 10k at minute k, at QS1 or HP1 in turn.
    for (int k = n; k >= 1; --k) {
      const std::string at = "06:" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ":00";
      st += "T1," + at + "," + at + "," + (k % 2 == 1 ? "QS1" : "HP1") + "," + std::to_string(10 * k) + "\n";
    }
    Tables t = basefeed();
    t["stop_times.txt"] = st;
    TempDir d;
    const Result r = timetable(writefeed(d, t));
    ASSERT_EQ(r.status, 0) << n << " calls: " << r.err;
    EXPECT_EQ(trainlines(r.out), (std::vector<std::string>{"d0606:01 Harbour Point     06:02 Platform 1"})) << n << " calls";

    t["stop_times.txt"] = st + "T1,06:30:00,06:30:00,QS1,10\n";
    TempDir d2;
    const Result twice = timetable(writefeed(d2, t));
    EXPECT_EQ(twice.status, 1) << n << " calls";
    EXPECT_NE(twice.err.find("stop_times.txt:" + std::to_string(n + 2) + ": column stop_sequence: 10 is used twice in the trip 'T1' (also on line " +
                             std::to_string(n + 1) + ")"),
              std::string::npos)
        << n << " calls: " << twice.err;
  }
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
         // Hours past 24 are legal in GTFS, for trips that go on after midnight, so it is the 61
         // minutes that make 25:61:00 invalid. Both time columns hold it, and the message names
         // departure_time.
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
      {"a frequency that ends before it starts",
       [](Tables& t) { t["frequencies.txt"] = "trip_id,start_time,end_time,headway_secs\nT1,07:00:00,06:00:00,600\n"; },
       "frequencies.txt:2: column end_time: '06:00:00' is not after the start_time '07:00:00'"},
      {"a frequency that ends as it starts",
       [](Tables& t) {
         t["frequencies.txt"] = "trip_id,start_time,end_time,headway_secs\nT1,06:00:00,07:00:00,600\nT1,08:00:00,8:00:00,600\n";
       },
       "frequencies.txt:3: column end_time: '8:00:00' is not after the start_time '08:00:00'"},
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
      // The folder is not made beforehand: an import that fails must stop before creating it. A
      // folder left behind by the first form of the feed would show up in the check after the
      // second as well.
      const fs::path dir = d.path() / "menu";
      std::vector<std::string> a{"menu", feed, dir.string(), "--title", "T", "Quayside", "Harbour Point"};
      a.insert(a.end(), dates.begin(), dates.end());
      const Result r = run(a);
      EXPECT_EQ(r.status, 1) << c.what << " in " << feed << ": " << r.err;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
      // One line break means one message: a broken table must not set off others after it.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_FALSE(fs::exists(dir)) << c.what;
    }
  }
}

// Reads four bytes, least significant first, as zip stores its numbers: 10 02 00 00 gives 0x0210 =
// 528. The cast keeps a byte above 0x7F from being sign-extended over the higher ones. at + 4 must
// not pass the end of s.
std::uint32_t le32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 4; i-- > 0;) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

// Overwrites four bytes in place, lowest first, so the string keeps its length and the offsets of
// a Layout stay valid. The four bytes must already be there.
void put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// Keeps the low two bytes of v and drops the rest: 60000, which is 0xEA60, is written as 60 EA.
void put16(std::string& s, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 2; ++i) s[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// Where the records of a zip of the base feed lie: those of stop_times.txt
// (its local header, its data, its central entry), the central directory
// and the end record.
struct Layout {
  // The name follows the 30 fixed bytes of a local header and the 46 of a central entry, so
  // stepping back from it gives the start of each record. The data begin after the name and the
  // extra field, whose two-byte lengths lie at 26 and 28; le32 reads four bytes there and the mask
  // keeps the two that count. The first match of the name is the local one, since the members come
  // before the central directory.
  explicit Layout(const std::string& z)
      : central(z.find(std::string("PK\x01\x02", 4))),
        local(z.find("stop_times.txt") - 30),
        entry(z.find("stop_times.txt", central) - 46),
        data(local + 30 + (le32(z, local + 26) & 0xFFFF) + (le32(z, local + 28) & 0xFFFF)),
        end(z.rfind(std::string("PK\x05\x06", 4))) {}
  // Members are initialised in this order, whatever the constructor's list says: entry is computed
  // from central and data from local, so those two must stay in front of them.
  std::size_t central, local, entry, data, end;
};

// A zip changed by change, given the layout of the zip it was.
std::string patched(std::string z, const std::function<void(std::string&, const Layout&)>& change) {
  // The layout is taken before the change, so the offsets are those of the intact zip whatever
  // gets overwritten. z is a copy, which leaves the caller's zip whole for the next case.
  const Layout at(z);
  change(z, at);
  return z;
}

TEST(GtfsFeeds, BrokenZipsGetOneClearMessage) {
  TempDir d;
  // The intact zips that the cases are made from. In the stored one the text lies readable, so a
  // case can turn 06:11:00 into 06:10:00, still a valid time, which leaves the CRC to give it
  // away. In the zip64 one a 20-byte locator stands before the end record and a 56-byte zip64 end
  // record before that, which is why its cases count back from at.end by 20 and by 20 + 56.
  const std::string good = readfile(writezip(d, basefeed(), "", "good.zip"));
  const std::string stored = readfile(writezip(d, basefeed(), "", "stored.zip", {.stored = true}));
  const std::string wide = readfile(writezip(d, basefeed(), "", "wide.zip", {.zip64 = true}));
  // Makes sure that Layout found real records before the cases rely on its offsets. An end record
  // without a comment is 22 bytes long, so the last check also shows that nothing follows it.
  for (const std::string& z : {good, stored, wide}) {
    const Layout at(z);
    ASSERT_EQ(z.substr(at.local, 4), std::string("PK\x03\x04", 4));
    ASSERT_EQ(z.substr(at.entry, 4), std::string("PK\x01\x02", 4));
    ASSERT_EQ(z.size(), at.end + 22);
  }

  // Two members named stops.txt: the second one's name changed in its
  // local header and its central entry alike.
  Tables twice = basefeed();
  // The changed name has the length of stops.txt, so putting a dot at index 5 moves no offset. The
  // CRC covers a member's data and not its name, so the zip stays whole but for the repeated name.
  twice["stopsXtxt"] = twice["stops.txt"];
  std::string doubled = readfile(writezip(d, twice, "", "twice.zip"));
  // The search can resume at the same place, because the renamed text no longer matches there.
  for (std::size_t at = doubled.find("stopsXtxt"); at != std::string::npos; at = doubled.find("stopsXtxt", at))
    doubled[at + 5] = '.';

  // Any table twice, not only those every import reads.
  Tables twiceTransfers = basefeed();
  // Both names get the same table with a header and no rows, so the repeated name is what the
  // import has to object to.
  twiceTransfers["transfers.txt"] = twiceTransfers["transfersXtxt"] = "from_stop_id,to_stop_id,transfer_type\n";
  std::string doubledTransfers = readfile(writezip(d, twiceTransfers, "", "twice2.zip"));
  for (std::size_t at = doubledTransfers.find("transfersXtxt"); at != std::string::npos;
       at = doubledTransfers.find("transfersXtxt", at))
    doubledTransfers[at + 9] = '.';

  using Zip = std::string&;
  using At = const Layout&;
  // Several cases change a size, the CRC, the flags or the method in the local header and the
  // central entry alike, so that no disagreement between the two comes into it. Messages count
  // entries from 1: stop_times.txt is entry 3 of 5, so a declared count of 6 ends inside entry 6,
  // while 60000 is refused from the length of the directory. A table added to the base feed can
  // shift these numbers.
  const struct {
    const char* what;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"an empty file", "", "broken.zip: not a readable zip (no end of central directory)"},
      {"a table twice", doubled, "broken.zip: the zip holds stops.txt twice"},
      {"an optional table twice", doubledTransfers, "broken.zip: the zip holds transfers.txt twice"},
      {"a truncated zip", good.substr(0, good.size() / 2), "broken.zip: not a readable zip (no end of central directory)"},
      {"not a zip at all", "stop_id,stop_name\n", "broken.zip: not a readable zip (no end of central directory)"},
      {"an end record cut short", good.substr(0, good.size() - 1), "not a readable zip (no end of central directory)"},
      {"corrupt compressed data",
       patched(good, [](Zip z, At at) { for (std::size_t i = at.data + 2; i < at.data + 12; ++i) z[i] ^= 0x5A; }),
       "stop_times.txt: the zip member"},
      {"a member that inflates past its declared size",
       patched(good, [](Zip z, At at) { put32(z, at.local + 22, le32(z, at.entry + 24) - 10); put32(z, at.entry + 24, le32(z, at.entry + 24) - 10); }),
       "stop_times.txt: the zip member inflates past the"},
      {"a member that ends before its declared size",
       patched(good, [](Zip z, At at) { put32(z, at.local + 22, le32(z, at.entry + 24) + 10); put32(z, at.entry + 24, le32(z, at.entry + 24) + 10); }),
       "stop_times.txt: the zip member ends after"},
      {"a CRC that does not match",
       patched(good, [](Zip z, At at) { put32(z, at.local + 14, le32(z, at.local + 14) ^ 1); put32(z, at.entry + 16, le32(z, at.entry + 16) ^ 1); }),
       "stop_times.txt: the zip member is corrupt (its CRC does not match)"},
      {"compressed data cut short",
       patched(good, [](Zip z, At at) { put32(z, at.local + 18, le32(z, at.local + 18) / 2); put32(z, at.entry + 20, le32(z, at.entry + 20) / 2); }),
       "stop_times.txt: the zip member is truncated"},
      // The central directory alone declares the CRC of a stored member.
      {"a stored member whose CRC does not match",
       patched(stored, [](Zip z, At at) { put32(z, at.entry + 16, le32(z, at.entry + 16) ^ 0x80000000); }),
       "stop_times.txt: the zip member is corrupt (its CRC does not match)"},
      {"a stored member whose bytes were changed",
       patched(stored, [](Zip z, At at) { z[z.find("06:11:00", at.data) + 4] ^= 0x01; }),
       "stop_times.txt: the zip member is corrupt (its CRC does not match)"},
      {"a stored member that holds fewer bytes than it declares",
       patched(stored, [](Zip z, At at) { put32(z, at.entry + 20, le32(z, at.entry + 20) - 1); }),
       "stop_times.txt: the zip member holds "},
      {"an encrypted member",
       patched(good, [](Zip z, At at) { z[at.local + 6] |= 1; z[at.entry + 8] |= 1; }),
       "stop_times.txt: the zip member cannot be read (it is encrypted)"},
      {"a member compressed with bzip2",
       patched(good, [](Zip z, At at) { put16(z, at.local + 8, 12); put16(z, at.entry + 10, 12); }),
       "stop_times.txt: the zip member cannot be read (compression method 12 is not supported)"},
      {"a local header that is not where the entry says",
       patched(good, [](Zip z, At at) { put32(z, at.entry + 42, le32(z, at.entry + 42) + 1); }),
       "stop_times.txt: the zip member cannot be read (no local header where the central directory says)"},
      {"a local header past the central directory",
       patched(good, [](Zip z, At at) { put32(z, at.entry + 42, static_cast<std::uint32_t>(at.end)); }),
       "stop_times.txt: the zip member cannot be read (no local header where the central directory says)"},
      {"a member whose data run into the central directory",
       patched(good, [](Zip z, At at) { put32(z, at.entry + 20, static_cast<std::uint32_t>(at.central - at.data + 1)); }),
       "stop_times.txt: the zip member cannot be read (its data run into the central directory)"},
      {"a member whose data run past the end of the file",
       patched(good, [](Zip z, At at) { put32(z, at.entry + 20, 0xFFFFFFF0); }),
       "stop_times.txt: the zip member cannot be read (its data run past the end of the file)"},
      {"a central directory that starts past the end",
       patched(good, [](Zip z, At at) { put32(z, at.end + 16, static_cast<std::uint32_t>(z.size() + 100)); }),
       "broken.zip: not a readable zip (the central directory runs past the end of the file)"},
      {"a central directory that runs past the end",
       patched(good, [](Zip z, At at) { put32(z, at.end + 12, 0xFFFFFF00); }),
       "broken.zip: not a readable zip (the central directory runs past the end of the file)"},
      {"a central directory that runs into the end record",
       patched(good, [](Zip z, At at) { put32(z, at.end + 12, le32(z, at.end + 12) + 4); }),
       "broken.zip: not a readable zip (the central directory runs into its end record)"},
      {"more entries than the central directory holds",
       patched(good, [](Zip z, At at) { put16(z, at.end + 8, 6); put16(z, at.end + 10, 6); }),
       "broken.zip: not a readable zip (the central directory ends inside entry 6)"},
      {"more entries than could fit in the central directory",
       patched(good, [](Zip z, At at) { put16(z, at.end + 8, 60000); put16(z, at.end + 10, 60000); }),
       "broken.zip: not a readable zip (the central directory is too short for its 60000 entries)"},
      {"a central entry without its signature",
       patched(good, [](Zip z, At at) { z[at.entry + 3] = 9; }),
       "broken.zip: not a readable zip (entry 3 of the central directory is broken)"},
      {"a second disk", patched(good, [](Zip z, At at) { put16(z, at.end + 4, 1); }),
       "broken.zip: not a readable zip (it spans several disks)"},
      {"a central directory on another disk",
       patched(good, [](Zip z, At at) { put16(z, at.end + 6, 1); }),
       "broken.zip: not a readable zip (it spans several disks)"},
      {"a member that starts on another disk",
       patched(good, [](Zip z, At at) { put16(z, at.entry + 34, 2); }),
       "broken.zip: not a readable zip (it spans several disks)"},
      {"a size too wide for its field without a zip64 field",
       patched(good, [](Zip z, At at) { put32(z, at.entry + 24, 0xFFFFFFFF); }),
       "broken.zip: not a readable zip (entry 3 of the central directory lacks its zip64 sizes)"},
      {"a zip64 field without the offset",
       patched(wide, [](Zip z, At at) { put16(z, at.entry + 46 + 14 + 2, 16); }),
       "broken.zip: not a readable zip (entry 3 of the central directory lacks its zip64 sizes)"},
      {"a zip64 locator that points nowhere",
       patched(wide, [](Zip z, At at) { put32(z, at.end - 20 + 8, 0); }),
       "broken.zip: not a readable zip (the zip64 end of central directory is missing)"},
      {"a zip64 locator that points past itself",
       patched(wide, [](Zip z, At at) { put32(z, at.end - 20 + 8, static_cast<std::uint32_t>(at.end)); }),
       "broken.zip: not a readable zip (the zip64 end of central directory is missing)"},
      {"a zip64 end record on another disk",
       patched(wide, [](Zip z, At at) { put32(z, at.end - 20 + 16, 3); }),
       "broken.zip: not a readable zip (it spans several disks)"},
      {"a zip64 central directory that runs past the end",
       patched(wide, [](Zip z, At at) { put32(z, at.end - 20 - 56 + 40 + 4, 1); }),
       "broken.zip: not a readable zip (the central directory runs past the end of the file)"},
  };
  // Each case overwrites the same broken.zip, so the expected texts can name it. Besides the
  // expected text, a run must give a single line of error and no part of a timetable, even where
  // stop_times.txt fails while its data are being read.
  for (const auto& c : cases) {
    writefile(d.path() / "broken.zip", c.bytes);
    const Result r = timetable(d / "broken.zip");
    EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.what;
  }
}

// Runs python3 on a script; true when it ends with status 0.
bool python(const TempDir& d, const std::string& script, const std::vector<std::string>& args) {
  // The script's file is overwritten by the next call, which does no harm because system waits for
  // the command to end. Arguments stand in single quotes for the shell: blanks and commas in them
  // pass through, but a single quote inside one would end the quoting.
  writefile(d.path() / "script.py", script);
  std::string command = "'" QUAYWISE_PYTHON "' '" + d / "script.py" + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  return std::system(command.c_str()) == 0;
}

// The tables zipped by python3's zipfile, a writer of its own: into a stream
// it cannot seek in ("stream": each member's sizes follow it in a data
// descriptor), "stored", and with zip64 fields in the local headers
// ("zip64"; the central directory has none for such small members).
std::string pythonzip(const TempDir& d, const Tables& tables, const std::string& how) {
  // how is searched for words: "stored zip64" stores the members and forces zip64 fields, and
  // without "stored" they are deflated. It is also part of the file name, so the variants can lie
  // side by side in d.
  const std::string zip = d / ("python " + how + ".zip");
  // Stream offers write and flush but no tell or seek, which makes zipfile treat it as a stream it
  // cannot go back in. Sorting the names fixes the order of the members, which listdir does not
  // promise.
  const std::string script =
      "import os, sys, zipfile\n"
      "src, out, how = sys.argv[1:]\n"
      "class Stream:\n"
      "    def __init__(self, f): self.f = f\n"
      "    def write(self, b): return self.f.write(b)\n"
      "    def flush(self): self.f.flush()\n"
      "with open(out, 'wb') as f:\n"
      "    method = zipfile.ZIP_STORED if 'stored' in how else zipfile.ZIP_DEFLATED\n"
      "    with zipfile.ZipFile(Stream(f) if 'stream' in how else f, 'w', method) as z:\n"
      "        for name in sorted(os.listdir(src)):\n"
      "            with open(os.path.join(src, name), 'rb') as t, z.open(name, 'w', force_zip64='zip64' in how) as m:\n"
      "                m.write(t.read())\n";
  // A failing script throws and so ends the test here, before the import could be blamed for a zip
  // that is missing or half written.
  if (!python(d, script, {writefeed(d, tables, "python tables"), zip, how})) throw std::runtime_error("python3 zipfile");
  return zip;
}

TEST(GtfsFeeds, ZipsInEveryLegalLayoutGiveTheSameTimetable) {
  TempDir d;
  // Ordered lists, because the order of the members counts: in macos and both the misleading
  // folder comes first, so a reader that took the first stop_times.txt it met would go wrong.
  std::vector<std::pair<std::string, std::string>> top, folder, macos, both;
  for (const auto& [name, bytes] : basefeed()) {
    top.emplace_back(name, bytes);
    folder.emplace_back("gtfs/" + name, bytes);
    macos.emplace_back("__MACOSX/" + name, "resource fork");
    // The tables under old/ are empty but for a bare trip_id header, so an import that preferred
    // them to those at the top could not print baseOutput.
    both.emplace_back("old/" + name, name == "stop_times.txt" ? "trip_id\n" : "");
  }
  macos.insert(macos.end(), folder.begin(), folder.end());
  // Copied before README.txt joins top, so this list holds nothing but the two sets of tables.
  both.insert(both.end(), top.begin(), top.end());
  top.emplace_back("README.txt", "not a table");
  // An end record inside the comment, its own comment fitting in the file.
  const std::string tricky = "made by the tests; " + std::string("PK\x05\x06", 4) + std::string(18, '\0') + " and on";
  // The length 9 is given because the bytes contain a zero, at which a plain literal would end.
  // Together they form one extra field: a two-byte id, the length 5 in two bytes, and five bytes
  // of data.
  const std::string timestamp("UT\x05\x00\x01\x00\x60\x1d\x69", 9);
  // Extra fields in the local header alone push the data further back than the central entry's
  // lengths suggest, so their start has to be worked out from the local header. With data
  // descriptors the sizes follow the data, which leaves the central entry as the place to learn
  // them beforehand.
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> members;
    ZipShape shape;
  } ours[] = {
      {"deflated", top, {}},
      {"stored", top, {.stored = true}},
      {"sizes in data descriptors", top, {.descriptor = true}},
      {"zip64", top, {.zip64 = true}},
      {"zip64, stored, data descriptors", top, {.stored = true, .descriptor = true, .zip64 = true}},
      {"local extra fields that the central entries lack", top, {.localextra = timestamp}},
      {"an archive comment", top, {.comment = "made by the tests"}},
      {"a comment that holds an end record", top, {.comment = tricky}},
      {"zip64 with a comment and local extra fields", folder,
       {.zip64 = true, .localextra = timestamp, .comment = "made by the tests"}},
      {"the tables in one folder", folder, {}},
      {"in one folder beside __MACOSX/", macos, {}},
      {"at the top and in a folder", both, {}},
  };
  std::vector<std::string> zips;
  std::vector<std::pair<std::string, std::string>> feeds;
  for (const auto& c : ours) {
    // The description doubles as the file name, so it has to differ from case to case or a later
    // zip would replace an earlier one before the import runs.
    feeds.emplace_back(c.what, d / (std::string(c.what) + ".zip"));
    writefile(feeds.back().second, zipped(c.members, c.shape));
    // python3 takes the last end record signature for the end record.
    if (c.shape.comment != tricky) zips.push_back(feeds.back().second);
  }
  // The zips written here are whole zips to another reader too.
  ASSERT_TRUE(python(d,
                     "import sys, zipfile\n"
                     "for p in sys.argv[1:]:\n"
                     "    z = zipfile.ZipFile(p)\n"
                     "    assert len(z.infolist()) >= 5 and z.testzip() is None, p\n",
                     zips));
  for (const char* how : {"stream", "stream zip64", "stored zip64", "stream stored"})
    feeds.emplace_back(std::string("python3, ") + how, pythonzip(d, basefeed(), how));
  for (const auto& [what, feed] : feeds) {
    const Result r = timetable(feed);
    EXPECT_EQ(r.status, 0) << what << ": " << r.err;
    EXPECT_EQ(r.out, baseOutput) << what;
  }
}

TEST(GtfsFeeds, ATableThatIsNoRegularFileIsRefusedWithoutWaiting) {
  // Opening a FIFO that has no writer would block, and /dev/zero has no end, so the kind of file
  // must be known before the reading starts. A link is judged by what it leads to: the message
  // speaks of the character device. The base feed has no calendar_dates.txt, so an optional table
  // is shown to follow the same rule.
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
    // For calendar_dates.txt there is nothing to remove; fs::remove then returns false and does
    // not throw.
    fs::remove(fs::path(feed) / c.table);
    c.make(fs::path(feed) / c.table);
    const Result r = timetable(feed);
    EXPECT_EQ(r.status, 1) << c.table << ": " << r.err;
    // The whole error text is compared, so no second message may follow it. The path in it is the
    // feed as given with the table's name after it.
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
  // A path that leads nowhere gives status 1 like a broken feed, and the message says that it
  // could not be opened, where the FIFO above could not be read.
  const Result r = timetable("/nonexistent/feed.zip");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("/nonexistent/feed.zip: cannot be opened"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quaywise::gtfs::testing
