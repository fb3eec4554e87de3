/*
 * Runs quaywise-gtfs in-process on small feeds and compares its exit status, standard output,
 * standard error and written files with exact text. Most tests take basefeed(), overwrite or
 * extend whole tables, write them into a TempDir, and go through timetable() or run(), which both
 * end in runcommand. Menu tests read back menu.dat and the timetable files, and often pass the
 * folder to check(), which runs the viewer on it. Unless a test gives its own options, the trains
 * are those of one chosen Wednesday and one Saturday. Status 1 goes mainly with a feed or file
 * system that yields no result, 2 mainly with a command line that cannot be used.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "gtfs/plan/entries.h"
#include "gtfs_support.h"

namespace quaywise::gtfs::testing {
namespace {


// Fixes the row layout that the other tests rely on. A row is a day letter (d or w), the hour on
// the 24-hour clock, the departure on the 12-hour clock, 18 characters of destination, the
// arrival, and up to 15 characters of second text. "d0606:00" is thus a weekday train of hour 06
// leaving at 06:00, and "Platform 1" comes from the platform_code of the stop it leaves.
TEST(GtfsTimetable, WritesHeadingAndTrainLinesInTheViewersColumns) {
  TempDir d;
  // The stops are given by name, while T1 calls at the platforms QS1 and HP1, so the row also
  // depends on a station standing for its platforms.
  const Result r = timetable(writefeed(d, basefeed()), "Quayside", "Harbour Point");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Dep.  Quayside          Arr.  Harbour Point    mins  mins\r\n" +
                filled("d0606:00 Harbour Point     06:20 Platform 1") + "\r\n");
}

// Covers a text that is too short and one that is too long. Both rows must come out at 48
// characters, because the heading's first "mins" starts at index 47, the last column of a row.
TEST(GtfsTimetable, EveryTrainLineReachesColumn48SoTheMinutesLineUp) {
  // The viewer prints the minutes to go right after a row's text: rows of
  // one length keep them under the heading's "mins".
  Tables t = basefeed();
  // R1 has only a short name and R2 only a long one, so the second text must come from whichever
  // name is there.
  t["routes.txt"] = "route_id,route_short_name,route_long_name,route_type\nR1,H,,2\nR2,,A very long route name indeed,2\n";
  t["trips.txt"] = "route_id,service_id,trip_id,trip_headsign\nR1,WK,T1,X\nR2,WK,T2,A destination far too long\n";
  // T2 is appended to the base rows, so T1 still runs too. T1 reaches Mill Road at 06:10 and
  // leaves at 06:11, and its row must show the departure.
  t["stop_times.txt"] += "T2,07:00:00,07:00:00,MR,1\nT2,07:20:00,07:20:00,HP1,2\n";
  TempDir d;
  const Result r = timetable(writefeed(d, t), "Mill Road", "Harbour Point");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = crlflines(r.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].find("mins"), 47u);
  // Mill Road has no platform_code, so the second text falls back to the route name "H".
  EXPECT_EQ(lines[1], "d0606:11 X                 06:20 H              ");
  // Cutting the headsign to 18 characters leaves "A destination far " with its final blank, which
  // is why a gap remains before 07:20. The route name is cut to 15 characters and brings the row
  // to exactly 48.
  EXPECT_EQ(lines[2], "d0707:00 A destination far 07:20 A very long rou");
  EXPECT_EQ(lines[1].size(), 48u);
  EXPECT_EQ(lines[2].size(), 48u);
}

// Times from 24:00 on count from the service day but are listed under the day the train really
// leaves. 48:10 less two days is 00:10, written as hour 00 and 12:10. The chosen Wednesday's own
// LATE train leaves on Thursday and so gives no row here.
TEST(GtfsTimetable, LateTrainsBelongToTheCalendarDateTheyLeaveOn) {
  Tables t = basefeed();
  // LATE and TWO run on weekdays and SAT at weekends. A weekday service therefore has to give "w"
  // rows when its late trains spill over into Saturday, while SAT stays on Saturday although it
  // arrives after midnight.
  t["trips.txt"] = "route_id,service_id,trip_id,trip_headsign\nR1,WK,LATE,Late\nR1,WE,SAT,Saturday\nR1,WK,TWO,Two days\n";
  t["stop_times.txt"] =
      "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
      "LATE,24:30:00,24:30:00,QS1,1\nLATE,25:05:00,25:05:00,HP1,2\n"
      "SAT,23:50:00,23:50:00,QS1,1\nSAT,24:20:00,24:20:00,HP1,2\n"
      "TWO,48:10:00,48:10:00,QS1,1\nTWO,48:40:00,48:40:00,HP1,2\n";
  TempDir d;
  const Result r = timetable(writefeed(d, t), "Quayside", "Harbour Point");
  ASSERT_EQ(r.status, 0) << r.err;
  // Tuesday's 24:30 and Monday's 48:10 run early on Wednesday; Friday's
  // 24:30 and Thursday's 48:10 early on Saturday.
  EXPECT_EQ(trainlines(r.out), (std::vector<std::string>{
                                   "d0012:10 Two days          12:40 Platform 1",
                                   "d0012:30 Late              01:05 Platform 1",
                                   "w0012:10 Two days          12:40 Platform 1",
                                   "w0012:30 Late              01:05 Platform 1",
                                   "w2311:50 Saturday          12:20 Platform 1",
                               }));
}

// A frequency row gives start times at the trip's first stop, and the template's rows only give
// offsets from it. The template leaves Mill Road at 10:00, Quayside at 10:06 and reaches Harbour
// Point at 10:20, so a start at 06:20 becomes 06:26 to 06:40.
TEST(GtfsTimetable, FrequenciesRunFromTheTemplatesFirstDeparture) {
  Tables t = basefeed();
  t["trips.txt"] = "route_id,service_id,trip_id,trip_headsign\nR1,WK,F,Every\n";
  t["stop_times.txt"] =
      "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
      "F,10:00:00,10:00:00,MR,1\nF,10:05:00,10:06:00,QS1,2\nF,10:20:00,10:20:00,HP1,3\n";
  // The first row starts trains at 06:00, 06:20 and 06:40, as its end time is excluded. The second
  // starts them at 23:30 and 24:00. The 24:00 start leaves Quayside at 24:06, so Tuesday's run
  // shows on Wednesday and Friday's on Saturday. Both values of exact_times are expected to give
  // fixed departures.
  t["frequencies.txt"] =
      "trip_id,start_time,end_time,headway_secs,exact_times\n"
      "F,06:00:00,07:00:00,1200,1\nF,23:30:00,24:30:00,1800,0\n";
  TempDir d;
  const Result r = timetable(writefeed(d, t), "Quayside", "Harbour Point");
  ASSERT_EQ(r.status, 0) << r.err;
  // Each run leaves Quayside 6 minutes after its start; 07:00 is not a
  // start, nor are the template's own 10:06.
  EXPECT_EQ(trainlines(r.out), (std::vector<std::string>{
                                   "d0012:06 Every             12:20 Platform 1",
                                   "d0606:06 Every             06:20 Platform 1",
                                   "d0606:26 Every             06:40 Platform 1",
                                   "d0606:46 Every             07:00 Platform 1",
                                   "d2311:36 Every             11:50 Platform 1",
                                   "w0012:06 Every             12:20 Platform 1",
                               }));
}

// The bound is what a whole menu can hold, 12 files of 200 trains, so 2400. It is checked row by
// row while counting, and the error names the row that passes it. A trip within the bound can
// still fail the 200 trains of a single timetable.
TEST(GtfsTimetable, FrequenciesThatNoMenuCouldHoldAreRefusedBeforeTheirTrainsAreMade) {
  const struct {
    const char* service;
    const char* rows;
    const char* says;
  } cases[] = {
      // 3.6 million starts
      {"WK", "F,00:00:00,999:59:59,1\n", "frequencies.txt:2: the trip 'F' makes "},
      // 1800 and 1800 on the chosen Wednesday: the second row is too many
      {"WK", "F,06:00:00,07:00:00,2\nF,07:00:00,08:00:00,2\n", "frequencies.txt:3: the trip 'F' makes 3600 trains from "
       "Quayside to Harbour Point on Wednesday 2026-12-23 and Saturday 2026-12-26, more than the 12 files of 200 trains of a menu hold"},
      // starts after midnight count on the next day: 2400 of Tuesday's on
      // the Wednesday and 2400 of Friday's on the Saturday
      {"WK", "F,24:00:00,30:40:00,10\n", "frequencies.txt:2: the trip 'F' makes 4800 trains"},
      // within the bound: the timetable's own limit
      {"WK", "F,06:00:00,10:00:00,10\n", "1440 trains run from Quayside to Harbour Point"},
  };
  for (const auto& c : cases) {
    Tables t = basefeed();
    t["calendar_dates.txt"] = "service_id,date,exception_type\nOLD,20260101,1\n";
    t["trips.txt"] = std::string("route_id,service_id,trip_id,trip_headsign\nR1,") + c.service + ",F,Every\n";
    t["stop_times.txt"] =
        "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
        "F,10:00:00,10:00:00,QS1,1\nF,10:20:00,10:20:00,HP1,2\n";
    t["frequencies.txt"] = std::string("trip_id,start_time,end_time,headway_secs\n") + c.rows;
    TempDir d;
    const Result r = timetable(writefeed(d, t), "Quayside", "Harbour Point");
    EXPECT_EQ(r.status, 1) << c.rows << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.rows << r.err;
    // A refused feed must leave standard output empty, without even the heading.
    EXPECT_EQ(r.out, "");
  }
  // A service that runs on no day of the chosen weeks makes no train, and
  // none is made: the pair has service on other dates.
  Tables t = basefeed();
  // OLD runs on a single date outside the chosen week. The pair therefore has service at some
  // time, which makes the result a heading without rows and a note, with status 0, instead of an
  // error.
  t["calendar_dates.txt"] = "service_id,date,exception_type\nOLD,20260101,1\n";
  t["trips.txt"] = "route_id,service_id,trip_id,trip_headsign\nR1,OLD,F,Every\n";
  t["stop_times.txt"] =
      "trip_id,arrival_time,departure_time,stop_id,stop_sequence\nF,10:00:00,10:00:00,QS1,1\nF,10:20:00,10:20:00,HP1,2\n";
  // The same row that is refused above for WK. It passes here because only trains on the chosen
  // days count towards the bound.
  t["frequencies.txt"] = "trip_id,start_time,end_time,headway_secs\nF,00:00:00,999:59:59,1\n";
  TempDir d;
  const Result r = timetable(writefeed(d, t), "Quayside", "Harbour Point");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("no train runs from Quayside to Harbour Point on Wednesday 2026-12-23 or Saturday 2026-12-26 "
                       "(its services run on other dates)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(trainlines(r.out).size(), 0u);
}

// Checks which calls of a trip make a train. Boarding must be allowed at the first stop and
// alighting at the second, in stop_sequence order and not in file order. Values 2 and 3, which ask
// the passenger to arrange the call, still count as service, so ASK is listed while NOPICK and
// NODROP are not.
TEST(GtfsTimetable, PickupDropOffLoopsAndUnsortedRows) {
  Tables t = basefeed();
  t["trips.txt"] =
      "route_id,service_id,trip_id,trip_headsign\n"
      "R1,WK,NOPICK,x\nR1,WK,NODROP,x\nR1,WK,ASK,Ask\nR1,WK,LOOP,Loop\nR1,WK,BACK,Back\n";
  t["stop_times.txt"] =
      "trip_id,arrival_time,departure_time,stop_id,stop_sequence,pickup_type,drop_off_type\n"
      "NOPICK,07:00:00,07:00:00,QS1,1,1,\nNOPICK,07:10:00,07:10:00,HP1,2,,\n"
      "NODROP,07:20:00,07:20:00,QS1,1,,\nNODROP,07:30:00,07:30:00,HP1,2,,1\n"
      "ASK,08:00:00,08:00:00,QS1,1,2,0\nASK,08:10:00,08:10:00,HP1,2,0,3\n"
      // Quayside, Harbour Point (no drop-off), Quayside again, Harbour Point,
      // and once more round, written backwards.
      "LOOP,09:50:00,09:50:00,HP1,70,,\nLOOP,09:40:00,09:40:00,QS1,60,,\n"
      "LOOP,09:30:00,09:30:00,HP1,50,,\nLOOP,09:20:00,09:20:00,QS2,30,,\n"
      "LOOP,09:10:00,09:10:00,HP1,20,,1\nLOOP,09:00:00,09:00:00,QS1,10,,\n"
      // Harbour Point before Quayside only: never from Quayside to there.
      "BACK,10:00:00,10:00:00,HP1,1,,\nBACK,10:10:00,10:10:00,QS1,2,,\n";
  TempDir d;
  const Result r = timetable(writefeed(d, t), "Quayside", "Harbour Point");
  ASSERT_EQ(r.status, 0) << r.err;
  // LOOP gives one row. In sequence it leaves Quayside at 09:00, cannot set down at 09:10, leaves
  // Quayside again at 09:20 and sets down at 09:30. The row takes the last departure before that
  // first usable arrival, and the further round at 09:40 adds none.
  EXPECT_EQ(trainlines(r.out), (std::vector<std::string>{
                                   "d0808:00 Ask               08:10 Platform 1",
                                   "d0909:20 Loop              09:30 Platform 2",
                               }));
}

// A missing departure is replaced by the arrival at the same stop and the other way round. The
// departure from the first stop is then compared with the arrival at the second. Trips that fail
// are left out with a message, and the rest of the timetable is still written.
TEST(GtfsTimetable, TimesFallBackAndATripWithoutATimeOrArrivingBeforeItLeavesIsLeftOut) {
  Tables t = basefeed();
  t["trips.txt"] =
      "route_id,service_id,trip_id,trip_headsign\nR1,WK,X1,One\nR1,WK,X2,Two\nR1,WK,X3,Three\nR1,WK,X4,Four\n"
      "R1,WK,X5,Five\n";
  // X1 has only an arrival at Quayside, with a one-digit hour and 59 seconds, and is listed at
  // 07:00 with the seconds dropped. X5 leaves Quayside at 10:40 and arrives at 10:35; its later
  // departure from Harbour Point, 10:50, must not rescue it.
  t["stop_times.txt"] =
      "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
      "X1,7:00:59,,QS1,1\nX1,,07:30:00,HP1,2\n"
      "X2,,,QS1,1\nX2,08:30:00,08:30:00,HP1,2\n"
      "X3,09:00:00,09:00:00,QS1,1\nX3,08:59:00,08:59:00,HP1,2\n"
      "X4,10:00:00,10:00:00,QS1,1\nX4,10:00:00,10:00:00,HP1,2\n"
      "X5,10:30:00,10:40:00,QS1,1\nX5,10:35:00,10:50:00,HP1,2\n";
  TempDir d;
  const Result r = timetable(writefeed(d, t), "Quayside", "Harbour Point");
  ASSERT_EQ(r.status, 0) << r.err;
  // The same minute at both is a time; leaving after the arrival is not.
  EXPECT_EQ(trainlines(r.out), (std::vector<std::string>{"d0707:00 One               07:30 Platform 1",
                                                         "d1010:00 Four              10:00 Platform 1"}));
  EXPECT_NE(r.err.find("'X2' is left out: stop_times.txt line 4 gives it no time at Quayside"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the trip 'X3' is left out: its time at Harbour Point (stop_times.txt line 7) is earlier than "
                       "its time at Quayside (line 6)"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("the trip 'X5' is left out: its time at Harbour Point (stop_times.txt line 11)"), std::string::npos)
      << r.err;
}

// Walks through the fallbacks of both texts. The destination is the stop_headsign, else the
// trip_headsign, else the name of the trip's last stop. With no platform code at Mill Road, the
// second text is the track, else the route's short name, else its long name, else nothing.
TEST(GtfsTimetable, WhereTheTrainGoesAndWhatSecondTextItGets) {
  Tables t = basefeed();
  t["routes.txt"] =
      "route_id,route_short_name,route_long_name,route_type\nR1,H,Harbour Line,2\nR2,,Coast Line,2\nR3,,,2\n";
  t["trips.txt"] =
      "route_id,service_id,trip_id,trip_headsign\n"
      "R1,WK,A,Harbour Point\nR1,WK,B,Harbour Point\nR2,WK,C,\nR1,WK,D,Harbour Point Central Terminus\n"
      "R3,WK,E,Zürich Flughafen\n";
  // C runs on past Harbour Point to QS2 and has no headsign, so its destination is Quayside, the
  // end of the trip and not the stop asked for.
  t["stop_times.txt"] =
      "trip_id,arrival_time,departure_time,stop_id,stop_sequence,stop_headsign,track\n"
      "A,08:00:00,08:00:00,MR,1,,3\nA,08:09:00,08:09:00,HP1,2,,\n"
      "B,08:10:00,08:10:00,MR,1,Via Docks,\nB,08:19:00,08:19:00,HP1,2,,\n"
      "C,08:20:00,08:20:00,MR,1,,\nC,08:29:00,08:29:00,HP1,2,,\nC,08:39:00,08:39:00,QS2,3,,\n"
      "D,08:30:00,08:30:00,MR,1,,\nD,08:39:00,08:39:00,HP1,2,,\n"
      "E,08:40:00,08:40:00,MR,1,,\nE,08:49:00,08:49:00,HP1,2,,\n";
  TempDir d;
  const Result r = timetable(writefeed(d, t), "Mill Road", "Harbour Point");
  ASSERT_EQ(r.status, 0) << r.err;
  // The 31 characters of D's headsign are cut to 18, which leaves no blank before 08:39. In E the
  // ü is written as the single byte 0x81, so it fills one column and the arrival stays in line. R3
  // has no name at all, so after trimming E's row ends with its arrival.
  EXPECT_EQ(trainlines(r.out), (std::vector<std::string>{
                                   "d0808:00 Harbour Point     08:09 Track 3",
                                   "d0808:10 Via Docks         08:19 H",
                                   "d0808:20 Quayside          08:29 Coast Line",
                                   "d0808:30 Harbour Point Cent08:39 H",
                                   "d0808:40 Z\x81rich Flughafen  08:49",
                               }));
}

// P1 leaves from platform 1 and P2 from platform 2. The name or the station's id gives both
// trains, while a platform's own id gives only its own one. Blanks around a name and its letter
// case make no difference.
TEST(GtfsTimetable, StopsAreMatchedByIdOrByNameAndStationsTakeTheirPlatforms) {
  Tables t = basefeed();
  t["trips.txt"] = "route_id,service_id,trip_id,trip_headsign\nR1,WK,P1,One\nR1,WK,P2,Two\n";
  t["stop_times.txt"] =
      "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
      "P1,06:00:00,06:00:00,QS1,1\nP1,06:20:00,06:20:00,HP1,2\n"
      "P2,07:00:00,07:00:00,QS2,1\nP2,07:20:00,07:20:00,HP1,2\n";
  TempDir d;
  const std::string feed = writefeed(d, t);
  const struct {
    const char* from;
    std::size_t trains;
  } cases[] = {{"Quayside", 2}, {"  qUAYSIDE ", 2}, {"QS", 2}, {"QS1", 1}, {"QS2", 1}};
  for (const auto& c : cases) {
    const Result r = timetable(feed, c.from, "harbour point");
    ASSERT_EQ(r.status, 0) << c.from << ": " << r.err;
    EXPECT_EQ(trainlines(r.out).size(), c.trains) << c.from;
  }
}

// Upper-case Ü must match lower-case ü, which byte-wise ASCII folding would miss.
TEST(GtfsTimetable, NamesMatchInAnyCaseBeyondAscii) {
  Tables t = basefeed();
  t["stops.txt"] += "ZS,Zürich HB,1,,\nZ1,Zürich HB,0,ZS,7\n";
  t["trips.txt"] += "R1,WK,T2,Zürich\n";
  t["stop_times.txt"] += "T2,09:00:00,09:00:00,Z1,1\nT2,09:20:00,09:20:00,HP1,2\n";
  TempDir d;
  const Result r = timetable(writefeed(d, t), " ZÜRICH hb ", "Harbour Point");
  ASSERT_EQ(r.status, 0) << r.err;
  // The heading shows the name as the feed spells it, not as it was typed. The ü counts as one
  // column in the padding. The escape \x81 ends where it should because the following "r" is not a
  // hexadecimal digit.
  EXPECT_EQ(r.out,
            "Dep.  Z\x81rich HB         Arr.  Harbour Point    mins  mins\r\n" +
                filled("d0909:00 Z\x81rich            09:20 Platform 7") + "\r\n");
}

// An unclear name gives status 2 and a list of stops to pick from. The two Church Street stops
// differ only in case, have no coordinates and share no transfer, so nothing shows that they
// belong together.
TEST(GtfsTimetable, UnknownOrAmbiguousStopsAreCommandLineErrorsWithCandidates) {
  Tables t = basefeed();
  t["stops.txt"] += "CS1,Church Street,0,,\nCS2,church street,0,,\n";
  TempDir d;
  const std::string feed = writefeed(d, t);
  Result r = timetable(feed, "Church Street", "Harbour Point");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("'Church Street' names stops more than 1 km apart"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("CS1  Church Street"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("CS2  church street"), std::string::npos) << r.err;
  // "Harbour" is only the beginning of a name. It must not be taken for Harbour Point, which is
  // merely offered as a candidate.
  r = timetable(feed, "Harbour", "Quayside");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("no stop has the id or the name 'Harbour'"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("HP  Harbour Point (station)"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

// A typed word fits a word of a stop's name if either one begins the other, so "Square" fits "Sq"
// and "sq" fits "Square". Stops that fit every typed word come first, and only if there are none
// are those offered that fit some of them.
TEST(GtfsTimetable, AnUnknownNameOffersTheStopsItsWordsBeginOrThatBeginThemMostLikelyFirst) {
  Tables t = basefeed();
  t["stops.txt"] += "TS,Times Sq-42 St,0,,\nTP,Times Square Plaza,0,,\nUS,14 St-Union Sq,0,,\nPA,Port Authority,0,,\n";
  TempDir d;
  const std::string feed = writefeed(d, t);
  // "Times Square" puts TP first, since both words stand there in full, and "times sq" puts TS
  // first for the same reason. "Times Square Station" drops TP because nothing in "Times Square
  // Plaza" fits "Station", while the "St" of TS begins it. 14 St-Union Sq is not offered for
  // "times sq", as it has no word for "times".
  const struct {
    const char* name;
    std::string offered;  // the candidates' lines, in order
  } cases[] = {
      {"Times Square", "; stops whose names hold those words:\n  TP  Times Square Plaza (stop)\n  TS  Times Sq-42 St (stop)\n"},
      {"times sq", "; stops whose names hold those words:\n  TS  Times Sq-42 St (stop)\n  TP  Times Square Plaza (stop)\n"},
      {"Times Square Station", "; stops whose names hold those words:\n  TS  Times Sq-42 St (stop)\n"},
      {"Port Authority Bus Terminal", "; stops whose names hold some of those words:\n  PA  Port Authority (stop)\n"},
      {"harb point", "; stops whose names hold those words:\n  HP  Harbour Point (station)\n  HP1  Harbour Point (platform, "
                  "in station HP)\n"},
  };
  for (const auto& c : cases) {
    const Result r = timetable(feed, c.name, "Quayside");
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_NE(r.err.find("quaywise-gtfs: no stop has the id or the name '" + std::string(c.name) + "'" + c.offered),
              std::string::npos)
        << c.name << ": " << r.err;
  }
}

// Union Square: stations U1 (line A) and U2 (line B), with coordinates or
// without, as each case gives them; Elm Park at the other end of both.
TEST(GtfsTimetable, ANameStandsForEveryStopOfThatNameNearby) {
  // Each coordinate string fills two columns, so a lone "," means that both are empty. The
  // longitudes of the first case differ by 0.0036 degrees, about 300 m at this latitude, and the
  // latitudes of the far cases by 0.027 degrees, about 3 km.
  const struct {
    const char* name;
    const char* u1;  // stop_lat,stop_lon
    const char* u2;
    // Rows for transfers.txt. The cases show that a transfer ties stops in either direction, that
    // one given for a platform counts for its station, and that it does not override coordinates
    // that lie too far apart.
    const char* transfers;
    int status;
    const char* says;
  } cases[] = {
      {"300 m apart", "40.7359,-73.9911", "40.7359,-73.9875", "", 0, "weekdays as on Wednesday 2026-12-23, 2 subways"},
      {"without coordinates, tied by a transfer", ",", ",", "U1P,U2,2\n", 0, "weekdays as on Wednesday 2026-12-23, 2 subways"},
      {"one without coordinates, tied by a transfer", "40.7359,-73.9911", ",", "U2,U1,2\n", 0, "weekdays as on Wednesday 2026-12-23, 2 subways"},
      {"3 km apart", "40.7359,-73.9911", "40.7629,-73.9911", "", 2,
       "'union square' names stops more than 1 km apart (or, without coordinates, tied by no transfer); name one by "
       "its stop_id:\n  U1  Union Square (station, routes A)\n  U2  Union Square (station, routes B)"},
      {"3 km apart, a transfer does not tie them", "40.7359,-73.9911", "40.7629,-73.9911", "U1,U2,2\n", 2,
       "'union square' names stops more than 1 km apart"},
      {"without coordinates, no transfer", ",", ",", "", 2, "'union square' names stops more than 1 km apart"},
  };
  for (const auto& c : cases) {
    Tables t = basefeed();
    // U2P has no coordinates in any case, so where U2 has them the distance must come from the
    // station itself.
    t["stops.txt"] = std::string("stop_id,stop_name,location_type,parent_station,platform_code,stop_lat,stop_lon\n") +
                     "U1,Union Square,1,,," + c.u1 + "\nU1P,Union Square,0,U1,1," + c.u1 + "\nU2,Union Square,1,,," +
                     c.u2 + "\nU2P,Union Square,0,U2,1,,\nEP,Elm Park,0,,,40.70,-73.99\n";
    t["routes.txt"] = "route_id,route_short_name,route_long_name,route_type\nRA,A,,1\nRB,B,,1\n";
    t["trips.txt"] = "route_id,service_id,trip_id,trip_headsign\nRA,WK,A1,Elm Park\nRB,WK,B1,Elm Park\n";
    t["stop_times.txt"] =
        "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
        "A1,06:00:00,06:00:00,U1P,1\nA1,06:10:00,06:10:00,EP,2\nB1,07:00:00,07:00:00,U2P,1\nB1,07:10:00,07:10:00,EP,2\n";
    // Without rows the file is left out altogether, so the cases with no transfers also cover a
    // feed that has no such table.
    if (*c.transfers != 0) t["transfers.txt"] = std::string("from_stop_id,to_stop_id,transfer_type\n") + c.transfers;
    TempDir d;
    const Result r = timetable(writefeed(d, t), "union square", "Elm Park");
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
    if (c.status == 0) {
      // One train leaves from each station, so two rows prove that the name stood for both and not
      // just for the first match.
      EXPECT_EQ(trainlines(r.out).size(), 2u) << c.name;
    }
  }
}

// The first unclear name must not end the run, or the user would have to correct one name to learn
// of the other. Both lists come in one message under a single program prefix. Y1 lies in station
// QS and Y2 on its own, so the two Bridges have no station in common.
TEST(GtfsTimetable, BothEndsUnclearAreToldInOneRun) {
  Tables t = basefeed();
  t["stops.txt"] += "X1,Market,0,,\nX2,Market,0,,\nY1,Bridge,0,QS,\nY2,Bridge,0,,\n";
  TempDir d;
  const Result r = timetable(writefeed(d, t), "Market", "Bridge");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("quaywise-gtfs: 'Market' names stops more than 1 km apart (or, without coordinates, tied by no "
                       "transfer); name one by its stop_id:\n  X1  Market (stop, no routes)\n  X2  Market (stop, "
                       "no routes)\n'Bridge' names stops more than 1 km apart (or, without coordinates, tied by no "
                       "transfer); name one by its stop_id:\n  Y1  Bridge (platform, in station QS, no routes)\n  Y2  "
                       "Bridge (stop, no routes)\n"),
            std::string::npos)
      << r.err;
}

// --weekday and --weekend take the date as given and refuse one of the wrong day type. --date
// derives a pair: the Wednesday and the Saturday on or after it. A Thursday thus gives the
// Wednesday six days later and the Saturday two days later, while a Wednesday stands for itself.
TEST(GtfsTimetable, DatesAndTheirDayTypes) {
  TempDir d;
  const std::string feed = writefeed(d, basefeed());
  // An empty value, given as its own argument or after "=", is reported as a bad date, whereas an
  // option at the very end is reported as having no value. Both must fail instead of falling back
  // to a default date.
  const struct {
    std::vector<std::string> options;
    int status;
    const char* says;
  } cases[] = {
      {{"--weekday", "2026-12-26"}, 2, "--weekday: 2026-12-26 is a Saturday"},
      {{"--weekend", "2026-12-23"}, 2, "--weekend: 2026-12-23 is a Wednesday"},
      {{"--date", "2026-13-01"}, 2, "'2026-13-01' is not a date"},
      {{"--date", "23.12.2026"}, 2, "is not a date"},
      {{"--date"}, 2, "--date needs a value"},
      {{"--date", ""}, 2, "--date: '' is not a date (YYYY-MM-DD)"},
      {{"--date="}, 2, "--date: '' is not a date (YYYY-MM-DD)"},
      {{"--weekday="}, 2, "--weekday: '' is not a date (YYYY-MM-DD)"},
      {{"--weekend", ""}, 2, "--weekend: '' is not a date (YYYY-MM-DD)"},
      {{"--date", "2026-12-24"}, 0, "weekdays as on Wednesday 2026-12-30"},
      {{"--date", "2026-12-24"}, 0, "weekends as on Saturday 2026-12-26"},
      {{"--date", "2026-12-23"}, 0, "weekdays as on Wednesday 2026-12-23"},
      {{"--weekday", "2026-12-21"}, 0, "weekdays as on Monday 2026-12-21"},
      {{"--weekend=2026-12-27"}, 0, "weekends as on Sunday 2026-12-27"},
      {{"--date", "2028-01-05"}, 1,
       "Wednesday 2028-01-05 and Saturday 2028-01-08 lie outside the dates of the feed: the feed covers 2026-01-01 to "
       "2027-12-31: nothing written"},
  };
  for (const auto& c : cases) {
    const Result r = timetable(feed, "QS", "HP", c.options);
    EXPECT_EQ(r.status, c.status) << c.options[0] << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    if (c.status != 0) {
      EXPECT_EQ(r.out, "");
    }
  }
}

// A feed may describe its service by calendar_dates.txt alone. The day type is written from one
// chosen day, and the other days of the same week are compared with it on standard error.
TEST(GtfsTimetable, CalendarDatesAloneAndHowTheOtherDaysDiffer) {
  Tables t = basefeed();
  t.erase("calendar.txt");
  // Service D runs on Monday to Friday of the week but Thursday; E only on Monday.
  t["calendar_dates.txt"] =
      "service_id,date,exception_type\n"
      "D,20261221,1\nD,20261222,1\nD,20261223,1\nD,20261225,1\nE,20261221,1\n";
  t["trips.txt"] = "route_id,service_id,trip_id,trip_headsign\nR1,D,T1,Daily\nR1,E,T2,Monday\n";
  t["stop_times.txt"] += "T2,09:00:00,09:00:00,QS1,1\nT2,09:20:00,09:20:00,HP1,2\n";
  TempDir d;
  const Result r = timetable(writefeed(d, t), "Quayside", "Harbour Point");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(trainlines(r.out), (std::vector<std::string>{"d0606:00 Daily             06:20 Platform 1"}));
  EXPECT_NE(r.err.find("weekdays as on Wednesday 2026-12-23, 1 train; Monday 2026-12-21: 1 train added; "
                       "Thursday 2026-12-24: 1 train missing; Tuesday, Friday the same"),
            std::string::npos)
      << r.err;
  // No service runs at the weekend. As the pair has weekday trains, that is a count of 0 in the
  // report and no error.
  EXPECT_NE(r.err.find("weekends as on Saturday 2026-12-26, 0 trains; Sunday the same"), std::string::npos) << r.err;
}

// Replaces the trips of the base feed with evenly spaced weekday trains B0, B1 and so on from QS1
// to HP1, each taking nine minutes. Hours are not wrapped, so a train at minute 1440 or later
// would be written as 24:00 or more and move to the next day. Callers keep the last departure
// within the day: busy(260, 5) ends at minute 1295, which is 21:35.
Tables busy(int trains, int minutesApart, int fromMinute = 0) {
  Tables t = basefeed();
  std::string trips = "route_id,service_id,trip_id,trip_headsign\n";
  std::string times = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n";
  char line[128];
  for (int i = 0; i < trains; ++i) {
    const int m = fromMinute + i * minutesApart;
    trips += "R1,WK,B" + std::to_string(i) + ",Busy\n";
    std::snprintf(line, sizeof line, "B%d,%02d:%02d:00,%02d:%02d:00,QS1,1\nB%d,%02d:%02d:00,%02d:%02d:00,HP1,2\n", i,
                  m / 60, m % 60, m / 60, m % 60, i, (m + 9) / 60, (m + 9) % 60, (m + 9) / 60, (m + 9) % 60);
    times += line;
  }
  t["trips.txt"] = trips;
  t["stop_times.txt"] = times;
  return t;
}

// One train more than the 200 a file holds, the last leaving at minute 1000, so all fall on one
// day. The timetable command does not split as the menu command does; it refuses, and the named
// file must not be created, not even empty.
TEST(GtfsTimetable, MoreThanAFileHoldsWritesNothing) {
  TempDir d;
  const std::string out = d / "out.dat";
  const Result r = timetable(writefeed(d, busy(201, 5)), "QS", "HP", with(dates, {"-o", out}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("201 trains run from Quayside to Harbour Point (201 on weekdays, 0 at weekends)"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(out));
}

// The output folder is not created for the user, so a mistyped path fails with the folder's name
// and leaves nothing behind.
TEST(GtfsTimetable, AFileInAFolderThatIsNotThereIsAWriteError) {
  TempDir d;
  const Result r = timetable(writefeed(d, basefeed()), "QS", "HP", with(dates, {"-o", d / "none/harbour.dat"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("none: cannot be opened as a folder"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(d.path() / "none"));
}

// Calls runcommand directly because run() collects the output in a string stream, which would not
// fail. The status depends on the command: 1 for those that read a feed, 2 for --help and
// --version.
TEST(GtfsTimetable, AStandardOutputThatCannotBeWrittenIsAWriteError) {
  struct Full : std::streambuf {
    // Single characters reach overflow and strings reach xsputn, so both refuse. The stream then
    // goes bad on the first write, whichever way it is made.
    int overflow(int) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
  };
  TempDir d;
  const std::string feed = writefeed(d, basefeed());
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"timetable", feed, "QS", "HP", "--weekday", "2026-12-23"}, 1},
      {{"stops", feed}, 1},
      {{"--help"}, 2},
      {{"--version"}, 2},
  };
  for (const auto& c : cases) {
    Full full;
    std::ostream out(&full);
    std::ostringstream err;
    std::vector<const char*> argv{"quaywise-gtfs"};
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    EXPECT_EQ(runcommand(static_cast<int>(argv.size()), argv.data(), out, err), c.status) << c.args[0];
    // Compares only the end, because the notes about the timetable come before it on the same
    // stream.
    EXPECT_TRUE(err.str().ends_with("quaywise-gtfs: standard output: cannot be written\n")) << c.args[0] << ": " << err.str();
  }
}

// With -o, standard output stays empty. Listing the folder shows that the neighbouring file
// survived and that no temporary file was left beside the result.
TEST(GtfsTimetable, WritesToTheNamedFileOnly) {
  TempDir d;
  const std::string feed = writefeed(d, basefeed());
  writefile(d.path() / "out" / "other.txt", "keep");
  const Result r = timetable(feed, "QS", "HP", with(dates, {"-o", d / "out/harbour.dat"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(d.path() / "out")) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"harbour.dat", "other.txt"}));
  EXPECT_EQ(trainlines(readfile(d.path() / "out" / "harbour.dat")).size(), 1u);
}

// Takes one line in both directions through to the viewer's own check. File names join the first
// four letters of both stop names, so the two directions get different files, and keys run from a
// in the order of the pairs.
TEST(GtfsMenu, WritesAMenuAndTimetablesThatTheViewerChecksClean) {
  TempDir d;
  Tables t = basefeed();
  t["trips.txt"] += "R1,WE,T2,Quayside\n";
  t["stop_times.txt"] += "T2,07:00:00,07:00:00,HP1,1\nT2,07:20:00,07:20:00,QS2,2\n";
  const std::string feed = writefeed(d, t);
  const fs::path dir = d.path() / "menu";
  // The second pair is given by ids, yet its description and file name must come from the stop
  // names.
  const Result r = run(with({"menu", feed, dir.string(), "--title", "Corrie Valley Railway", "Quayside", "Harbour Point",
                             "HP", "QS"},
                            dates));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readfile(dir / "menu.dat"),
            "Corrie Valley Railway\r\n"
            "Description                Datafile      Key\r\n"
            "Quayside to Harbour Point  quayharb.dat  a\r\n"
            "Harbour Point to Quayside  harbquay.dat  b\r\n");
  // HP1 has no platform_code, so the second text is the route "H". The only train back runs on the
  // weekend service, hence the "w".
  EXPECT_EQ(readfile(dir / "harbquay.dat"),
            "Dep.  Harbour Point     Arr.  Quayside         mins  mins\r\n" +
                filled("w0707:00 Quayside          07:20 H") + "\r\n");
  const Result c = check(dir);
  EXPECT_EQ(c.status, 0) << c.out;
  EXPECT_NE(c.out.find("no findings"), std::string::npos) << c.out;
}

// One pair that no trip serves stops the whole menu, including the pair that has trains, so not
// even the folder is created. The pair that works is still reported, in the words the timetable
// command uses.
TEST(GtfsMenu, APairWithoutTrainsWritesNothingAndIsToldAsTimetableTellsIt) {
  TempDir d;
  const std::string feed = writefeed(d, basefeed());  // no train from Harbour Point to Quayside
  const fs::path dir = d.path() / "menu";
  const Result r = run(with({"menu", feed, dir.string(), "--title", "Corrie Valley Railway", "Quayside", "Harbour Point",
                             "HP", "QS"},
                            dates));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_FALSE(fs::exists(dir));
  const Result alone = timetable(feed, "Quayside", "Harbour Point");
  ASSERT_EQ(alone.status, 0) << alone.err;
  for (const char* says : {"quaywise-gtfs: Quayside to Harbour Point: weekdays as on Wednesday 2026-12-23, ",
                           "quaywise-gtfs: Quayside to Harbour Point: weekends as on Saturday 2026-12-26, "}) {
    const std::size_t at = alone.err.find(says);
    ASSERT_NE(at, std::string::npos) << alone.err;
    // Takes the whole line with its line end, so the menu's report must match to the end of the
    // line and not just in its opening words.
    const std::string line = alone.err.substr(at, alone.err.find('\n', at) - at + 1);
    EXPECT_NE(r.err.find(line), std::string::npos) << "the menu tells the pair otherwise: " << r.err;
  }
  EXPECT_NE(r.err.find("quaywise-gtfs: no train runs from Harbour Point to Quayside on Wednesday 2026-12-23 or "
                       "Saturday 2026-12-26: 1 trip calls at both only in the other order, Quayside before Harbour "
                       "Point: nothing written\n"),
            std::string::npos)
      << r.err;
}

// Christmas Day 2026 (a Friday) has no bus from Harbour Point to Quayside:
// the weekday service is taken off that day, the weekend one runs.
Tables christmas() {
  // Route type 3 makes the messages speak of buses. The base trip T1 also calls at Mill Road, so
  // Quayside to Mill Road has two weekday trips, T1 and T4, on two different services.
  Tables t = basefeed();
  t["routes.txt"] = "route_id,route_short_name,route_long_name,route_type\nR1,H,Harbour Line,3\n";
  // Exception type 2 takes a service off for one date. Both weekday services need a row, or one of
  // them would still run on that Friday.
  t["calendar_dates.txt"] = "service_id,date,exception_type\nWK,20261225,2\nWX,20261225,2\n";
  t["calendar.txt"] += "WX,1,1,1,1,1,0,0,20260101,20271231\n";
  t["trips.txt"] += "R1,WK,T2,Quayside\nR1,WE,T3,Quayside\nR1,WX,T4,Mill Road\n";
  t["stop_times.txt"] +=
      "T2,07:00:00,07:00:00,HP1,1\nT2,07:20:00,07:20:00,QS2,2\n"
      "T3,08:00:00,08:00:00,HP1,1\nT3,08:20:00,08:20:00,QS2,2\n"
      "T4,09:00:00,09:00:00,QS1,1\nT4,09:10:00,09:10:00,MR,2\n";
  return t;
}

TEST(GtfsMenu, APairWithoutServiceOnAChosenDateIsWrittenWithTheTrainsItHas) {
  TempDir d;
  const std::string feed = writefeed(d, christmas());
  const fs::path dir = d.path() / "menu";
  // With --nearest the Friday itself stands for the weekdays. --date alone would move on to a
  // Wednesday, when the services run, and there would be nothing to test.
  const std::vector<std::string> christmasDay{"--date", "2026-12-25", "--nearest"};
  // Harbour Point to Quayside runs on the Saturday; Quayside to Harbour
  // Point and Quayside to Mill Road on neither day (their services run on
  // the other weekdays).
  const Result r = run(with({"menu", feed, dir.string(), "--title", "Harbour Line", "QS", "HP", "HP", "QS", "QS", "MR"},
                            christmasDay));
  // A pair whose trips run on other dates keeps its place in the menu with a file that holds only
  // the heading, and the run succeeds. That sets it apart from a pair that no trip serves at all.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Harbour Point to Quayside: weekdays as on Friday 2026-12-25, 0 buses; Monday 2026-12-21: 1 bus "
                       "added;"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("quaywise-gtfs: no bus runs from Quayside to Mill Road on Friday 2026-12-25 or Saturday "
                       "2026-12-26 (its services run on other dates): its timetable is written without trains\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("wrote " + dir.string() + "/menu.dat and 3 timetables\n"), std::string::npos) << r.err;
  // Title, column heading and three entries: the pairs without trains are listed too.
  EXPECT_EQ(crlflines(readfile(dir / "menu.dat")).size(), 5u);
  EXPECT_EQ(trainlines(readfile(dir / "quayharb.dat")), (std::vector<std::string>{}));
  EXPECT_EQ(trainlines(readfile(dir / "harbquay.dat")), (std::vector<std::string>{"w0808:00 Quayside          08:20 H"}));
  EXPECT_EQ(trainlines(readfile(dir / "quaymill.dat")), (std::vector<std::string>{}));
  // The viewer lists no train from the files of the pairs without service,
  // and the check says so of them alone.
  const Result c = check(dir);
  EXPECT_NE(c.out.find("quayharb.dat:1: the file holds only the heading"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("quaymill.dat:1: the file holds only the heading"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("2 findings"), std::string::npos) << c.out;

  // The same pair alone.
  const Result alone = timetable(feed, "QS", "MR", christmasDay);
  EXPECT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(alone.out, "Dep.  Quayside          Arr.  Mill Road        mins  mins\r\n");
  // A pair that no trip serves still writes nothing.
  const Result never = run(with({"menu", feed, dir.string(), "--title", "Harbour Line", "QS", "HP", "HP", "MR"},
                                christmasDay));
  EXPECT_EQ(never.status, 1) << never.err;
  EXPECT_NE(never.err.find("no bus runs from Harbour Point to Mill Road on Friday 2026-12-25 or Saturday 2026-12-26: "
                           "1 trip calls at both only in the other order"),
            std::string::npos)
      << never.err;
}

// A pair with too many trains for one file is divided at full hours. Every 5 minutes makes 12
// trains an hour, so 16 hours hold 192 and a 17th would make 204. The other 68 are five full hours
// and the eight trains from 21:00 to 21:35.
TEST(GtfsMenu, SplitsAPairThatDoesNotFitAndLosesNoTrain) {
  TempDir d;
  // 260 weekday trains, one every 5 minutes from 00:00 to 21:35: the first
  // 16 hours are 192 of them, a 17th would pass 200.
  const fs::path dir = d.path() / "menu";
  const Result r = run(with({"menu", writefeed(d, busy(260, 5)), dir.string(), "--title", "Busy", "QS", "HP"}, dates));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("260 trains, more than the 200 a timetable file holds, split into 2 entries"), std::string::npos)
      << r.err;
  const std::vector<std::string> menu = crlflines(readfile(dir / "menu.dat"));
  ASSERT_EQ(menu.size(), 4u);
  // The names alone take 25 characters and ", weekdays 00:00-15:55" another 22, too many for a
  // description of 43, so the short label with bare hours is used. The "d" in the file name marks
  // weekdays, and the second file adds a number.
  EXPECT_EQ(menu[2], "Quayside to Harbour Point wkdy 00-15  quayharbd.dat   a");
  EXPECT_EQ(menu[3], "Quayside to Harbour Point wkdy 16-21  quayharbd2.dat  b");
  const auto first = trainlines(readfile(dir / "quayharbd.dat"));
  const auto second = trainlines(readfile(dir / "quayharbd2.dat"));
  EXPECT_EQ(first.size(), 192u);
  EXPECT_EQ(second.size(), 68u);
  // The last row of the first file and the first row of the second are five minutes apart, so no
  // train is lost or doubled at the seam.
  EXPECT_EQ(first.back().substr(0, 8), "d1503:55");
  EXPECT_EQ(second.front().substr(0, 8), "d1604:00");
  const Result c = check(dir);
  EXPECT_EQ(c.status, 0) << c.out;
}

// The same pair is asked for twice and also needs splitting, so both kinds of clash meet. Hour 05
// has 6 trains and hours 06 to 21 have 192, which makes 198; the 12 trains of hour 22 would pass
// 200 and go into the second entry.
TEST(GtfsMenu, EntriesTellTheirPairsApartAndNameTheTrainsTheyHold) {
  // 210 weekday trains every 5 minutes from 05:33 between stops of short
  // names: the labels fit in full and name the first and last train.
  Tables t = busy(210, 5, 5 * 60 + 33);
  // The ids QS1 and HP1 must stay, since the rows made by busy() refer to them. Only the names
  // change, to leave room for the full label.
  t["stops.txt"] = "stop_id,stop_name\nQS1,Pier\nHP1,Fort\n";
  TempDir d;
  const std::string feed = writefeed(d, t);
  const fs::path dir = d.path() / "menu";
  Result r = run(with({"menu", feed, dir.string(), "--title", "T", "Pier", "Fort", "Pier", "Fort"}, dates));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> menu = crlflines(readfile(dir / "menu.dat"));
  ASSERT_EQ(menu.size(), 6u);
  EXPECT_EQ(menu[2], "Pier to Fort, weekdays 05:33-21:58    pierfortd.dat   a");
  EXPECT_EQ(menu[3], "Pier to Fort, weekdays 22:03-22:58    pierfortd2.dat  b");
  // The second request gets " 2" at the end of its label, and its files go on counting with 3 and
  // 4, so neither descriptions nor files collide.
  EXPECT_EQ(menu[4], "Pier to Fort, weekdays 05:33-21:58 2  pierfortd3.dat  c");
  EXPECT_EQ(menu[5], "Pier to Fort, weekdays 22:03-22:58 2  pierfortd4.dat  d");
  const Result c = check(dir);
  EXPECT_EQ(c.status, 0) << c.out;
}

// If the full label does not fit, the short one is tried, and then the words of the names are
// shortened where they stand. Cutting the end instead would lose the parts that tell stops apart,
// as in "Madison Av/E 34 St" and "Madison Av/E 42 St", where numbers are kept whole.
TEST(GtfsMenu, DescriptionsShortenBothNamesEvenlyAndKeepTo) {
  const struct {
    const char* from;
    const char* to;
    const char* label;
    const char* shortLabel;
    const char* description;
  } cases[] = {
      {"Quayside", "Harbour Point", "", "", "Quayside to Harbour Point"},
      {"Times Sq-42 St", "34 St-Penn Station", ", weekdays 00:00-09:58", " wkdy 00-09",
       "Times Sq-42 St to 34 St-Pen Stat wkdy 00-09"},
      {"Times Square-42 Street Station", "34 Street-Penn Station", ", weekdays 00:00-09:58", " wkdy 00-09",
       "Ti Sq-42 St St to 34 Str-Pen Sta wkdy 00-09"},
      {"Kingsbridge Harbour Point International Terminal", "Queen Elizabeth Street 12", "", "",
       "Kin Har Poi Int Ter to Queen Eliza Stree 12"},
      {"Madison Av/E 34 St", "Madison Av/E 42 St", ", weekends", " wknd", "Madiso Av/E 34 St to Madiso Av/E 42 St wknd"},
  };
  for (const auto& c : cases) {
    const std::string d = describepair(c.from, c.to, c.label, c.shortLabel, 43);
    EXPECT_EQ(d, c.description) << c.from;
    EXPECT_LE(d.size(), 43u) << d;
  }
}

// Trains from Quayside to Harbour Point, nine minutes on, of routes named
// by their short names and all of one route_type.
struct TrainAt {
  // Must be one of the names passed to routetrains as routes, because the trip's route_id is "R"
  // followed by this.
  std::string route;
  // Chooses the service: WE for true, WK for false.
  bool weekend;
  int minute;  // of the day it leaves
  std::string headsign;
};
// Shared builder for the crowding tests. It replaces routes, trips and stop times but keeps the
// base stops and calendar. Trips are named X0, X1 and so on by their place in the list, so the ids
// stay unique even when routes and minutes repeat. Minutes must stay below 1440 for a train to
// leave on its own service day.
Tables routetrains(const std::vector<std::string>& routes, int routeType, const std::vector<TrainAt>& trains) {
  Tables t = basefeed();
  std::string r = "route_id,route_short_name,route_long_name,route_type\n";
  // The long name is left empty, so labels and rows can only show the short one.
  for (const std::string& name : routes) r += "R" + name + "," + name + ",," + std::to_string(routeType) + "\n";
  std::string trips = "route_id,service_id,trip_id,trip_headsign\n";
  std::string times = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n";
  char line[160];
  for (std::size_t k = 0; k < trains.size(); ++k) {
    const TrainAt& x = trains[k];
    const int m = x.minute;
    trips += "R" + x.route + (x.weekend ? ",WE,X" : ",WK,X") + std::to_string(k) + "," + x.headsign + "\n";
    std::snprintf(line, sizeof line, "X%zu,%02d:%02d:00,%02d:%02d:00,QS1,1\nX%zu,%02d:%02d:00,%02d:%02d:00,HP1,2\n", k,
                  m / 60, m % 60, m / 60, m % 60, k, (m + 9) / 60, (m + 9) % 60, (m + 9) / 60, (m + 9) % 60);
    times += line;
  }
  t["routes.txt"] = r;
  t["trips.txt"] = trips;
  t["stop_times.txt"] = times;
  return t;
}

// Trains of subway routes in hour 08: per route its short name and how
// many, every 60 / n minutes from 08:00 (odd minutes, so that no two
// routes leave at one time).
Tables trunk(const std::vector<std::pair<std::string, int>>& routes) {
  std::vector<std::string> names;
  std::vector<TrainAt> trains;
  for (std::size_t i = 0; i < routes.size(); ++i) {
    const auto& [name, n] = routes[i];
    names.push_back(name);
    // Integer division sets the interval: 18 trains run every 3 minutes from 08:00 to 08:51, and
    // 10 run every 6 minutes from 08:01 to 08:55. More than 60 trains would give an interval of 0
    // and put them all in one minute.
    for (int j = 0; j < n; ++j) trains.push_back({name, false, 8 * 60 + static_cast<int>(i) + j * (60 / n), "Line " + name});
  }
  return routetrains(names, 1, trains);
}

// A file may hold these 33 trains, but the viewer lists only 14 of one hour and day type, so
// crowding alone must cause a split. Splitting by hour would not help, as all of them leave in
// hour 08.
TEST(GtfsMenu, ACrowdedPairIsSplitByRouteFirst) {
  TempDir d;
  const fs::path dir = d.path() / "menu";
  // 18 + 10 + 5 trains in one hour: the viewer would list 14 of them.
  const Result r =
      run(with({"menu", writefeed(d, trunk({{"1", 18}, {"2", 10}, {"3", 5}})), dir.string(), "--title", "T", "QS", "HP"},
               dates));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Quayside to Harbour Point: 33 subways, more than the viewer lists of one hour, split by route into "
                       "3 entries\n"),
            std::string::npos)
      << r.err;
  const std::vector<std::string> menu = crlflines(readfile(dir / "menu.dat"));
  ASSERT_EQ(menu.size(), 5u);
  // Each entry holds both day types of its route, so the file names carry no day letter, only a
  // number from the second on.
  EXPECT_EQ(menu[2], "Quayside to Harbour Point, route 1  quayharb.dat   a");
  EXPECT_EQ(menu[3], "Quayside to Harbour Point, route 2  quayharb2.dat  b");
  EXPECT_EQ(menu[4], "Quayside to Harbour Point, route 3  quayharb3.dat  c");
  EXPECT_EQ(trainlines(readfile(dir / "quayharb.dat")).size(), 18u);
  EXPECT_EQ(trainlines(readfile(dir / "quayharb2.dat")).size(), 10u);
  EXPECT_EQ(trainlines(readfile(dir / "quayharb3.dat")).size(), 5u);
  // Only route 1's last four remain never shown.
  EXPECT_NE(r.err.find("quayharb.dat: 4 subways kept in the file are never shown"), std::string::npos) << r.err;
  // Route 2 has 10 trains in the hour, under the viewer's 14, so no message may name its file.
  EXPECT_EQ(r.err.find("quayharb2.dat: "), std::string::npos) << r.err;

  // Thirteen routes crowding one hour need more entries than the menu holds.
  std::vector<std::pair<std::string, int>> many;
  // Two trains on each of 13 routes make 26 in the hour, again more than 14. By route that needs
  // 13 entries, one more than a menu holds, and the run fails instead of dropping a route.
  for (int i = 1; i <= 13; ++i) many.emplace_back(std::to_string(i), 2);
  // The second feed gets its own folder, because writefeed adds files without clearing what is
  // already there.
  const Result full = run(with({"menu", writefeed(d, trunk(many), "many"), dir.string(), "--title", "T", "QS", "HP"}, dates));
  EXPECT_EQ(full.status, 2) << full.err;
  EXPECT_NE(full.err.find("the menu would need 13 entries, and it holds 12 (split pairs: Quayside to Harbour Point 13)"),
            std::string::npos)
      << full.err;
}

// Bus trains spread evenly over the day: per route its short name and how
// many leave on weekdays and at weekends.
struct RouteTrains {
  std::string name;
  // Either count may be 0, which gives the route no trains of that day type.
  int weekdays, weekends;
};
// Spaces the n trains of each route and day type over 1440 minutes and shifts each route by its
// index in minutes. With 130 trains the last falls on minute 1428 plus the shift, still within the
// day. The even spread keeps the hours thin, so the cases are mainly about the 200 trains of a
// file.
Tables spread(const std::vector<RouteTrains>& routes) {
  std::vector<std::string> names;
  std::vector<TrainAt> trains;
  for (std::size_t i = 0; i < routes.size(); ++i) {
    names.push_back(routes[i].name);
    for (const bool weekend : {false, true}) {
      const int n = weekend ? routes[i].weekends : routes[i].weekdays;
      for (int j = 0; j < n; ++j) trains.push_back({routes[i].name, weekend, j * 1440 / n + static_cast<int>(i), "Pier"});
    }
  }
  return routetrains(names, 3, trains);
}

// Day type, route and hour can each divide a pair, and the plan with the fewest entries is
// expected. Besides the menu lines, the count in each file is checked, so trains cannot be lost
// between entries.
TEST(GtfsMenu, APairThatDoesNotFitTakesTheFewestEntriesThatListEveryTrain) {
  // In the first case 314 trains split by day type into 168 and 146, two entries where three
  // routes would make three. In the second, one route with 260 weekday trains can only be cut by
  // hour: 195 leave before 18:00 and 65 after. In the last, day type first would need three
  // entries, since 260 weekday trains pass 200, while each route has 130 + 50 = 180 and fits one
  // file.
  const struct {
    const char* what;
    std::vector<RouteTrains> routes;
    std::vector<std::string> menu;  // the entries' lines
    std::vector<std::size_t> trains;  // in each entry's file
  } cases[] = {
      {"weekdays and weekends each fit a file",
       {{"1", 56, 49}, {"2", 56, 49}, {"3", 56, 48}},
       {"Quayside to Harbour Point, weekdays  quayharbd.dat  a", "Quayside to Harbour Point, weekends  quayharbe.dat  b"},
       {168, 146}},
      {"the weekdays of one route fit no file",
       {{"1", 260, 100}},
       {"Quayside to Harbour Point wkdy 00-17  quayharbd.dat   a",
        "Quayside to Harbour Point wkdy 18-23  quayharbd2.dat  b",
        "Quayside to Harbour Point, weekends   quayharbe.dat   c"},
       {195, 65, 100}},
      {"the weekdays fit no file, and by route they do",
       {{"1", 130, 190}, {"2", 130, 0}},
       {"Quayside to Harbour Point wkdy 1     quayharbd.dat   a",
        "Quayside to Harbour Point wkdy 2     quayharbd2.dat  b",
        "Quayside to Harbour Point, weekends  quayharbe.dat   c"},
       {130, 130, 190}},
      {"by route first makes fewer entries",
       {{"1", 130, 50}, {"2", 130, 50}},
       {"Quayside to Harbour Point, route 1  quayharb.dat   a", "Quayside to Harbour Point, route 2  quayharb2.dat  b"},
       {180, 180}},
  };
  for (const auto& c : cases) {
    TempDir d;
    const fs::path dir = d.path() / "menu";
    const Result r = run(with({"menu", writefeed(d, spread(c.routes)), dir.string(), "--title", "T", "QS", "HP"}, dates));
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
    std::vector<std::string> menu = crlflines(readfile(dir / "menu.dat"));
    ASSERT_GE(menu.size(), 2u) << c.what;
    // Drops the title and the column heading, which leaves one line for each entry.
    menu.erase(menu.begin(), menu.begin() + 2);
    EXPECT_EQ(menu, c.menu) << c.what;
    std::size_t total = 0, want = 0;
    // Stops at the shorter list, so a wrong number of entries is reported by the comparison above
    // and does not lead to reading past the end.
    for (std::size_t i = 0; i < c.menu.size() && i < menu.size(); ++i) {
      // The entry's file: the word before its key.
      const std::size_t end = c.menu[i].rfind(".dat") + 4;
      // Searches backwards from the end of ".dat" for the blank before the file name. The
      // descriptions hold blanks themselves, so a search from the front would stop too early.
      const std::size_t begin = c.menu[i].rfind(' ', end - 1) + 1;
      const std::string file = c.menu[i].substr(begin, end - begin);
      const std::size_t n = trainlines(readfile(dir / file)).size();
      EXPECT_EQ(n, c.trains[i]) << c.what << ": " << file;
      total += n;
      want += c.trains[i];
    }
    EXPECT_EQ(total, want) << c.what;
    EXPECT_EQ(r.err.find("never shown"), std::string::npos) << c.what << ": " << r.err;
    const Result check_ = check(dir);
    EXPECT_EQ(check_.status, 0) << c.what << ": " << check_.out;
  }
}

// One route, one day type and one hour leave nothing to split by, so all 20 trains stay in the
// file and the ones that will not be listed are named. The 14th leaves at 08:39, so the six from
// 08:42 to 08:57 are reported.
TEST(GtfsMenu, TrainsTheViewerNeverListsAreKeptAndNamed) {
  TempDir d;
  // 20 trains in hour 08, three minutes apart.
  const fs::path dir = d.path() / "menu";
  const Result r = run(with({"menu", writefeed(d, busy(20, 3, 8 * 60)), dir.string(), "--title", "Busy", "QS", "HP"}, dates));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(trainlines(readfile(dir / "quayharb.dat")).size(), 20u);
  EXPECT_NE(r.err.find("quayharb.dat: 6 trains kept in the file are never shown: the viewer lists at most 14 trains of one "
                       "hour and day type: d 08:42, d 08:45, d 08:48, d 08:51, d 08:54, d 08:57"),
            std::string::npos)
      << r.err;
  // The check finds those trains and nothing else.
  const Result c = check(dir);
  std::istringstream lines(c.out);
  std::string line;
  int findings = 0;
  while (std::getline(lines, line)) {
    // Other lines, such as a summary, do not name the file and are passed over. Each line that
    // does must be about trains that are not listed, so a finding of another kind fails here.
    if (line.find("quayharb.dat:") == std::string::npos) continue;
    ++findings;
    EXPECT_NE(line.find("never lists"), std::string::npos) << line;
  }
  EXPECT_GT(findings, 0) << c.out;
}

// The limits are 34 characters for a title, 12 entries for a menu and 43 characters for a
// description. The first two are refused with status 2 before the folder is made, while a long
// description is shortened.
TEST(GtfsMenu, TitlesEntriesAndDescriptionsFitTheFrame) {
  TempDir d;
  Tables t = basefeed();
  t["stops.txt"] += "LONG,Kingsbridge Harbour Point International Terminal,0,,\n";
  t["trips.txt"] += "R1,WK,T2,Far\n";
  t["stop_times.txt"] += "T2,09:00:00,09:00:00,QS1,1\nT2,09:20:00,09:20:00,LONG,2\n";
  const std::string feed = writefeed(d, t);
  const fs::path dir = d.path() / "menu";
  const std::string title34(34, 'T');
  Result r = run(with({"menu", feed, dir.string(), "--title", title34 + "x", "QS", "HP"}, dates));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("has 35 characters; the menu frame holds 34"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir));
  // Thirteen entries do not fit a menu of twelve.
  std::vector<std::string> many{"menu", feed, dir.string(), "--title", "Many"};
  for (int i = 0; i < 13; ++i) many.insert(many.end(), {"QS", "HP"});
  r = run(with(many, dates));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("the menu would need 13 entries, and it holds 12"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir));

  r = run(with({"menu", feed, dir.string(), "--title", title34, "QS", "LONG"}, dates));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto menu = crlflines(readfile(dir / "menu.dat"));
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0], title34);
  // The shortened description has exactly 43 characters: "Quayside to " takes 12 and the five
  // words of the other name, cut to five or six letters, take 31. Only one blank is then left
  // before the file name.
  EXPECT_EQ(menu[2], "Quayside to Kings Harbo Point Intern Termin quayking.dat  a");
  const Result c = check(dir);
  EXPECT_EQ(c.status, 0) << c.out;
}

// Each word must occur in the name, in any letter case and any order. A station takes the routes
// and destinations of its platforms. Finding nothing is no error: the header is still written and
// the status is 0.
TEST(GtfsStops, ListsTheStopsWhoseNamesHoldAllTheWords) {
  TempDir d;
  Tables t = basefeed();
  // The quoted name holds a tab and a line break. Both must come out as blanks, or they would
  // break the tab-separated columns and rows.
  t["stops.txt"] += "DR,\"Dock\tLane\nEnd\",0,,\n";
  const std::string feed = writefeed(d, t);
  const std::string header = "stop_id\tname\ttype\tparent\tplatform\troutes\ttowards\n";
  const struct {
    std::vector<std::string> words;
    std::string out;
  } cases[] = {
      {{"QUAY"},
       "QS\tQuayside\tstation\t\t\tH\tHarbour Point\nQS1\tQuayside\tplatform\tQS\t1\tH\tHarbour Point\n"
       "QS2\tQuayside\tplatform\tQS\t2\t\t\n"},
      // The last stop of a trip is no stop it leaves.
      {{"point", "harb"}, "HP\tHarbour Point\tstation\t\t\tH\t\nHP1\tHarbour Point\tplatform\tHP\t\tH\t\n"},
      {{"mill"}, "MR\tMill Road\tstop\t\t\tH\tHarbour Point\n"},
      {{"dock"}, "DR\tDock Lane End\tstop\t\t\t\t\n"},
      {{"nowhere"}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"stops", feed};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const Result r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, header + c.out) << c.words[0];
  }
}

// The last two columns exist to tell stops of one name apart. Destinations are ordered by how many
// trips show them: M1 has two trips to North End and one to Depot. Routes are ordered by number,
// so 2 comes before 10, and names follow.
TEST(GtfsStops, StopsOfOneNameAreToldApartByTheirRoutesAndWhereTheyGo) {
  // Two bus stops named Market on either side of the street, and a station
  // of lines 2, 10 and Circle whose platforms each serve some of them.
  Tables t;
  t["stops.txt"] =
      "stop_id,stop_name,location_type,parent_station,platform_code\n"
      "M1,Market,0,,\nM2,Market,0,,\nC,Central,1,,\nCA,Central,0,C,A\nCB,Central,0,C,B\n"
      "N,North End,0,,\nS,South Gate,0,,\n";
  t["routes.txt"] =
      "route_id,route_short_name,route_long_name,route_type\n"
      "B7,7,,3\nL2,2,,1\nL10,10,,1\nLC,,Circle,1\n";
  t["calendar.txt"] =
      "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
      "WK,1,1,1,1,1,0,0,20260101,20271231\n";
  std::string trips = "route_id,service_id,trip_id,trip_headsign\n";
  std::string times = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n";
  // Adds one trip with a call each minute from 06:00 and sequence numbers from 1. The minute is a
  // "0" and the index, so a trip may have at most ten stops. It appends to the two strings, so it
  // has to be called before they are copied into the tables.
  auto trip = [&](const std::string& route, const std::string& id, const std::string& head,
                  const std::vector<std::string>& stops) {
    trips += route + ",WK," + id + "," + head + "\n";
    for (std::size_t i = 0; i < stops.size(); ++i)
      times += id + ",06:0" + std::to_string(i) + ":00,06:0" + std::to_string(i) + ":00," + stops[i] + "," +
               std::to_string(i + 1) + "\n";
  };
  trip("B7", "N1", "North End", {"S", "M1", "N"});
  trip("B7", "N2", "North End", {"S", "M1", "N"});
  trip("B7", "N3", "Depot", {"S", "M1", "N"});
  trip("B7", "S1", "South Gate", {"N", "M2", "S"});
  trip("L10", "X1", "North End", {"CA", "N"});
  trip("L2", "X2", "South Gate", {"CB", "S"});
  trip("LC", "X3", "Round the Circle by the long way through every street of town", {"CB", "N"});
  t["trips.txt"] = trips;
  t["stop_times.txt"] = times;
  TempDir d;
  const std::string feed = writefeed(d, t);
  Result r = run({"stops", feed, "market"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "stop_id\tname\ttype\tparent\tplatform\troutes\ttowards\n"
            "M1\tMarket\tstop\t\t\t7\tNorth End, Depot\n"
            "M2\tMarket\tstop\t\t\t7\tSouth Gate\n");
  r = run({"stops", feed, "central"});
  // The station has three destinations but shows one and "...". For platform CB the long headsign
  // is cut at the end of a word, and with its dots comes to 60 characters.
  EXPECT_EQ(r.out,
            "stop_id\tname\ttype\tparent\tplatform\troutes\ttowards\n"
            "C\tCentral\tstation\t\t\t2 10 Circle\tNorth End, ...\n"
            "CA\tCentral\tplatform\tC\tA\t10\tNorth End\n"
            "CB\tCentral\tplatform\tC\tB\t2 Circle\tRound the Circle by the long way through every street of ...\n");
}

// The type shown follows from the stop's place in the feed: on its own it is a stop, under a
// station a platform, even for buses, and location_type 2 is an entrance. The same words have to
// appear in the table and in the candidates of an unknown name.
TEST(GtfsStops, ABusFeedsStopsAreStopsAndEntrancesAreEntrances) {
  // A bus line of stops on their own, and a bus station with a bay and an
  // entrance.
  Tables t = basefeed();
  t["stops.txt"] =
      "stop_id,stop_name,location_type,parent_station,platform_code\n"
      "EL,Elm Lane,0,,\nBS,Bus Station,1,,\nBSA,Bus Station,0,BS,A\nBSE,Bus Station North Gate,2,BS,\n"
      "OR,Oak Road,0,,\n";
  // Route type 3 is what makes the message below speak of a bus.
  t["routes.txt"] = "route_id,route_short_name,route_long_name,route_type\nR1,5,,3\n";
  // T1 ends at BSA, so the bus station shows route 5 but no destination. Elm Lane shows "Harbour
  // Point" because the headsign is plain text from trips.txt and need not name a stop of the feed.
  t["stop_times.txt"] =
      "trip_id,arrival_time,departure_time,stop_id,stop_sequence\nT1,06:00:00,06:00:00,EL,1\nT1,06:20:00,06:20:00,BSA,2\n";
  TempDir d;
  const std::string feed = writefeed(d, t);
  Result r = run({"stops", feed, "bus"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "stop_id\tname\ttype\tparent\tplatform\troutes\ttowards\n"
            "BS\tBus Station\tstation\t\t\t5\t\n"
            "BSA\tBus Station\tplatform\tBS\tA\t5\t\n"
            "BSE\tBus Station North Gate\tentrance\tBS\t\t\t\n");
  r = run({"stops", feed, "elm"});
  EXPECT_EQ(r.out, "stop_id\tname\ttype\tparent\tplatform\troutes\ttowards\nEL\tElm Lane\tstop\t\t\t5\tHarbour Point\n");
  // The candidates of an unknown name use the same words.
  r = timetable(feed, "Bus", "Elm Lane");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("\n  BSA  Bus Station (platform, in station BS, platform A)\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\n  BSE  Bus Station North Gate (entrance, in station BS)"), std::string::npos) << r.err;
  r = timetable(feed, "Lane", "Elm Lane");
  EXPECT_NE(r.err.find("\n  EL  Elm Lane (stop)"), std::string::npos) << r.err;
  // A pair that no trip serves says what the feed runs.
  r = timetable(feed, "Oak Road", "Elm Lane");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("no bus runs from Oak Road to Elm Lane on Wednesday 2026-12-23 or Saturday 2026-12-26: no trip "
                       "calls at both: nothing written"),
            std::string::npos)
      << r.err;
}

// TZ as a test sets it, put back as it was.
class ZoneSet {
 public:
  // Copies the old value into a string before setting the new one, since setenv may invalidate the
  // pointer that getenv returned. The environment belongs to the whole process, so code running at
  // the same time would see the change too.
  explicit ZoneSet(const char* tz) {
    if (const char* was = std::getenv("TZ")) was_ = was;
    ::setenv("TZ", tz, 1);
  }
  // Tells unset from set but empty. An empty TZ means UTC, while an unset one means the machine's
  // own zone, so restoring the wrong one would affect later tests.
  ~ZoneSet() {
    if (was_) ::setenv("TZ", was_->c_str(), 1);
    else ::unsetenv("TZ");
  }

 private:
  // Holds no value if TZ was not set at all.
  std::optional<std::string> was_;
};

// Times in a feed are local to its agency, and the viewer counts by the zone of its machine, so a
// difference is reported without making the run fail. Both timetable and menu must report it.
TEST(GtfsZones, AMachineInAnotherZoneThanTheFeedsIsTold) {
  Tables t = basefeed();
  t["agency.txt"] = "agency_id,agency_name,agency_url,agency_timezone\nA,Harbour Lines,https://example.org,America/New_York\n";
  TempDir d;
  const std::string feed = writefeed(d, t);
  const std::string told =
      "quaywise-gtfs: the feed's times are in the time zone America/New_York, and this machine's programs run in ";
  // An empty TZ counts as UTC. A leading colon is a permitted way to write a zone and is not part
  // of the name, so ":America/New_York" equals the feed's zone.
  const struct {
    const char* tz;
    std::string says;  // empty: nothing told
  } cases[] = {
      {"UTC", told + "UTC: the viewer would count every train wrong; set its zone to the feed's, with "
                     "Environment=TZ=America/New_York in quaywise.service (TZ=America/New_York for a viewer started by "
                     "hand)\n"},
      {"", told + "UTC: "},
      {":Europe/Berlin", told + "Europe/Berlin: "},
      {"America/New_York", ""},
      {":America/New_York", ""},
  };
  for (const auto& c : cases) {
    // Rebuilt on each pass, so the previous zone is put back before the next is set.
    const ZoneSet zone(c.tz);
    const Result r = timetable(feed, "QS", "HP");
    EXPECT_EQ(r.status, 0) << r.err;
    if (c.says.empty()) EXPECT_EQ(r.err.find("time zone"), std::string::npos) << c.tz << ": " << r.err;
    else EXPECT_NE(r.err.find(c.says), std::string::npos) << c.tz << ": " << r.err;
    const Result m = run(with({"menu", feed, d / "menu", "--title", "T", "QS", "HP"}, dates));
    EXPECT_EQ(m.status, 0) << m.err;
    // Compares two truth values, so the menu must mention the zone exactly when the case expects
    // it.
    EXPECT_EQ(m.err.find("time zone") != std::string::npos, !c.says.empty()) << c.tz << ": " << m.err;
  }
  // Another name of the same rules.
  if (fs::exists("/usr/share/zoneinfo/US/Eastern") && std::getenv("TZDIR") == nullptr) {
    // US/Eastern has another name but the same rules, so comparing names alone would warn wrongly.
    // It is tried only where the zone database holds that name and TZDIR does not point to another
    // one.
    const ZoneSet zone("US/Eastern");
    const Result r = timetable(feed, "QS", "HP");
    EXPECT_EQ(r.err.find("time zone"), std::string::npos) << r.err;
  }
  // The stops command puts the zone into its header as one more column title, and the rows do not
  // grow to match.
  const Result s = run({"stops", feed, "mill"});
  EXPECT_EQ(s.out, "stop_id\tname\ttype\tparent\tplatform\troutes\ttowards\ttime zone America/New_York\n"
                   "MR\tMill Road\tstop\t\t\tH\tHarbour Point\n");
  // Without agency.txt, the zone its stops give.
  t.erase("agency.txt");
  t["stops.txt"] = "stop_id,stop_name,stop_timezone\nQS1,Quayside,America/New_York\nHP1,Harbour Point,\nMR,Mill Road,\n";
  const ZoneSet zone("UTC");
  // Uses a new folder because writefeed does not delete files: in the first one the erased
  // agency.txt would still be there and hide the fallback to stop_timezone.
  const Result r = timetable(writefeed(d, t, "stopzones"), "QS1", "HP1");
  EXPECT_NE(r.err.find(told + "UTC: "), std::string::npos) << r.err;
}

// Reading a large feed takes time, so errors that can be found without it must come first. The
// feed's path leads nowhere, and if it were opened too early its name would appear in the error.
TEST(GtfsCommandLine, TheCommandLineIsJudgedBeforeTheFeedIsRead) {
  // The feed is not there: what is said about the command line was found
  // before anything of it was read.
  TempDir d;
  const std::string feed = d / "none.zip";
  std::vector<std::string> thirteen{"menu", feed, d / "menu", "--title", "Many"};
  for (int i = 0; i < 13; ++i) thirteen.insert(thirteen.end(), {"QS", "HP"});
  // Wrong options and values give status 2, while an output folder that cannot be opened gives 1.
  // In some cases the path and the start of the message are joined as one file name, which yields
  // the expected text "<folder>/no: cannot be opened as a folder".
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"timetable", feed, "QS", "HP", "--title", "T"}, 2, "--title is not an option of timetable"},
      {{"menu", feed, d / "menu", "--title", "T", "QS", "HP", "-o", "x.dat"}, 2, "-o is not an option of menu"},
      {{"menu", feed, d / "menu", "--title", "T", "QS", "HP", "--output=x.dat"}, 2, "--output is not an option of menu"},
      {{"stops", feed, "--date", "2026-12-23"}, 2, "--date is not an option of stops"},
      {{"stops", feed, "-o", "x"}, 2, "-o is not an option of stops"},
      {{"timetable", feed, "QS", "HP", "--date="}, 2, "--date: '' is not a date"},
      {{"menu", feed, d / "menu", "--title", "T", "QS", "HP", "--weekend", "2026-02-30"}, 2, "'2026-02-30' is not a date"},
      {{"menu", feed, d / "menu", "--title", std::string(35, 'T'), "QS", "HP"}, 2, "the menu frame holds 34"},
      {thirteen, 2, "the menu would need 13 entries, and it holds 12"},
      {{"timetable", feed, "QS", "HP", "-o", d / "no/harbour.dat"}, 1, d / "no: cannot be opened as a folder"},
      {{"timetable", feed, "QS", "HP", "-o", d / "no/"}, 2, "does not name a file"},
      {{"menu", feed, d / "no/menu", "--title", "T", "QS", "HP"}, 1, d / "no/menu: cannot be opened as a folder"},
  };
  for (const auto& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.says << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // The absence of the feed's name shows that the run stopped before trying to open it.
    EXPECT_EQ(r.err.find("none.zip"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(d.path() / "menu"));
}

// Lines of a pairs file hold FROM and TO with one tab between them. Blanks around each name, a CR
// at the line end, blank lines and lines that start with "#" are ignored. The result must equal
// that of the same pairs typed as arguments, byte for byte.
TEST(GtfsCommandLine, PairsFromAFileAreThoseOfTheCommandLine) {
  // Names with blanks, a comment, blank lines and CR LF line ends.
  Tables t = basefeed();
  t["trips.txt"] += "R1,WE,T2,Quayside\n";
  t["stop_times.txt"] += "T2,07:00:00,07:00:00,HP1,1\nT2,07:20:00,07:20:00,QS2,2\n";
  TempDir d;
  const std::string feed = writefeed(d, t);
  const std::string pairs = d / "pairs";
  writefile(pairs, "# the harbour line, both ways\nQuayside\tHarbour Point\n\n  \r\nHarbour Point \t Quayside\r\n");
  const fs::path given = d.path() / "given", fromFile = d.path() / "file", after = d.path() / "after";
  Result r = run(with({"menu", feed, given.string(), "--title", "T", "Quayside", "Harbour Point", "Harbour Point",
                       "Quayside"},
                      dates));
  ASSERT_EQ(r.status, 0) << r.err;
  r = run(with({"menu", feed, fromFile.string(), "--title", "T", "--pairs", pairs}, dates));
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* f : {"menu.dat", "quayharb.dat", "harbquay.dat"})
    EXPECT_EQ(readfile(fromFile / f), readfile(given / f)) << f;
  // After the pairs of the command line.
  r = run(with({"menu", feed, after.string(), "--pairs", pairs, "--title", "T", "MR", "HP"}, dates));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(crlflines(readfile(after / "menu.dat")),
            (std::vector<std::string>{"T", "Description                 Datafile      Key",
                                      "Mill Road to Harbour Point  millharb.dat  a",
                                      "Quayside to Harbour Point   quayharb.dat  b",
                                      "Harbour Point to Quayside   harbquay.dat  c"}));

  std::string thirteen;
  for (int i = 0; i < 13; ++i) thirteen += "QS\tHP\n";
  const struct {
    std::string text;
    std::vector<std::string> more;
    std::string says;
  } wrong[] = {
      {"QS\tHP\n# next\nMill Road Harbour Point\n", {}, "--pairs: " + pairs + ":3: no tab between FROM and TO in 'Mill Road Harbour Point'"},
      {"QS\tHP\tMR\n", {}, "--pairs: " + pairs + ":1: more than one tab in"},
      {"\tHP\n", {}, "--pairs: " + pairs + ":1: FROM is empty"},
      {"QS\tHP\xff\n", {}, "--pairs: " + pairs + ":1: the line is not UTF-8"},
      {thirteen, {}, "the menu would need 13 entries, and it holds 12"},
      {"QS\tHP\n", {"--pairs", d / "none"}, "--pairs: " + d / "none" + " cannot be opened (No such file or directory)"},
  };
  for (const auto& c : wrong) {
    writefile(pairs, c.text);
    const Result w = run(with(with({"menu", feed, (d.path() / "wrong").string(), "--title", "T", "--pairs", pairs}, c.more), dates));
    EXPECT_EQ(w.status, 2) << c.says << ": " << w.err;
    EXPECT_NE(w.err.find(c.says), std::string::npos) << w.err;
  }
  EXPECT_FALSE(fs::exists(d.path() / "wrong"));
  r = run(with({"timetable", feed, "QS", "HP", "--pairs", pairs}, dates));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--pairs is not an option of timetable"), std::string::npos) << r.err;
}

// Help and version go to standard output with status 0. Wrong use gives status 2 and ends in the
// hint to try --help.
TEST(GtfsCommandLine, HelpVersionAndWrongUse) {
  Result r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("quaywise-gtfs menu FEED DIR --title TEXT FROM TO"), std::string::npos);
  r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "quaywise-gtfs version .99b\n");
  // In order: no command, an unknown command, a timetable without its two stops, a menu without
  // --title, and an unknown option.
  const std::vector<std::vector<std::string>> wrong{
      {}, {"frobnicate"}, {"timetable", "feed"}, {"menu", "feed", "dir", "QS", "HP"}, {"timetable", "f", "a", "b", "--bogus"}};
  for (const auto& args : wrong) {
    r = run(args);
    EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
    EXPECT_NE(r.err.find("Try 'quaywise-gtfs --help'."), std::string::npos);
  }
}

}  // namespace
}  // namespace quaywise::gtfs::testing
