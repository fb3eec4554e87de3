// Which dates an import takes, the dates a feed covers, and what is said
// when no train runs.
#include <gtest/gtest.h>

#include <functional>

#include "gtfs_support.h"

namespace quaywise::gtfs::testing {
namespace {

// A service of its own for each of the first n days of the week, S1 Monday
// on; add(d, its number as text, trips, times) adds that day's trips.
Tables perday(int days, const std::function<void(int, const std::string&, std::string&, std::string&)>& add) {
  // The tables start as the base feed; the calendar, trip and call tables are then replaced whole,
  // while the others stay. add is called once a day, in order, and appends whole lines to trips
  // and times, which already hold their headers.
  Tables t = basefeed();
  std::string cal = "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n";
  std::string trips = "route_id,service_id,trip_id,trip_headsign\n";
  std::string times = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n";
  for (int d = 1; d <= days; ++d) {
    // The flags stand at the even positions, between commas: day 5, Friday, sets index 2 * 4 = 8
    // and gives 0,0,0,0,1,0,0. So days must not exceed 7; an eighth would write past the string.
    std::string week = "0,0,0,0,0,0,0";
    week[static_cast<std::size_t>(2 * (d - 1))] = '1';
    cal += "S" + std::to_string(d) + "," + week + ",20260101,20271231\n";
    add(d, std::to_string(d), trips, times);
  }
  t["calendar.txt"] = cal;
  t["trips.txt"] = trips;
  t["stop_times.txt"] = times;
  return t;
}

// A train of its own on every day of the week, so that the rows show which
// date was taken: it leaves Quayside at 06:0d, d from 1 Monday to 7 Sunday.
Tables everyday() {
  // The day's number fills the last digit of the minute, so it must stay a single digit. Day 3
  // gives trip T3 of service S3, shown as Day 3, leaving QS1 at 06:03 and reaching HP1 at 06:23.
  return perday(7, [](int, const std::string& n, std::string& trips, std::string& times) {
    trips += "R1,S" + n + ",T" + n + ",Day " + n + "\n";
    times += "T" + n + ",06:0" + n + ":00,06:0" + n + ":00,QS1,1\nT" + n + ",06:2" + n + ":00,06:2" + n + ":00,HP1,2\n";
  });
}

TEST(GtfsDays, NearestTakesTheFirstDayOfEachDayTypeOnOrAfterTheDate) {
  TempDir d;
  const std::string feed = writefeed(d, everyday());
  // The dates start the search on a Saturday, a Sunday and a weekday. 2026-12-27 is a Sunday, so
  // it is itself the weekend day and the weekday is the next day, Monday 28; the rows then carry
  // 06:01 for Monday and 06:07 for Sunday. A row begins with d for weekdays and w for weekends.
  const struct {
    const char* date;
    const char* says;
    std::vector<std::string> rows;
  } cases[] = {
      {"2026-12-26", "weekdays as on Monday 2026-12-28, weekends as on Saturday 2026-12-26",
       {"d0606:01 Day 1             06:21 Platform 1", "w0606:06 Day 6             06:26 Platform 1"}},
      {"2026-12-27", "weekdays as on Monday 2026-12-28, weekends as on Sunday 2026-12-27",
       {"d0606:01 Day 1             06:21 Platform 1", "w0606:07 Day 7             06:27 Platform 1"}},
      {"2026-12-24", "weekdays as on Thursday 2026-12-24, weekends as on Saturday 2026-12-26",
       {"d0606:04 Day 4             06:24 Platform 1", "w0606:06 Day 6             06:26 Platform 1"}},
  };
  for (const auto& c : cases) {
    const Result r = timetable(feed, "Quayside", "Harbour Point", {"--nearest", "--date", c.date});
    ASSERT_EQ(r.status, 0) << c.date << ": " << r.err;
    // The text is matched up to its line end, so nothing may follow the two dates.
    EXPECT_NE(r.err.find(std::string("quaywise-gtfs: the nearest days taken: ") + c.says + "\n"), std::string::npos)
        << c.date << ": " << r.err;
    EXPECT_EQ(trainlines(r.out), c.rows) << c.date;
  }
  // Without --nearest the week's Wednesday and Saturday stand for it.
  const Result plain = timetable(feed, "Quayside", "Harbour Point", {"--date", "2026-12-24"});
  // 2026-12-24 is a Thursday, so the Wednesday taken is the next one, six days on, where --nearest
  // keeps the Thursday itself.
  EXPECT_NE(plain.err.find("weekdays as on Wednesday 2026-12-30"), std::string::npos) << plain.err;
  EXPECT_EQ(plain.err.find("nearest"), std::string::npos) << plain.err;
}

TEST(GtfsDays, NearestAndAChosenDateAreOneChoiceTooMany) {
  TempDir d;
  const std::string feed = writefeed(d, everyday());
  // The two options clash whichever comes first and whichever day type the date is for. Such a
  // command line ends with status 2, as opposed to the 1 of a feed that cannot serve the request.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--nearest", "--weekday", "2026-12-21"}, "--weekday and --nearest both choose a date"},
      {{"--weekend", "2026-12-27", "--nearest"}, "--weekend and --nearest both choose a date"},
      {{"--nearest=yes"}, "--nearest takes no value"},
  };
  for (const auto& c : cases) {
    const Result r = timetable(feed, "QS", "HP", c.args);
    EXPECT_EQ(r.status, 2) << c.says << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // The stops command refuses --nearest even on its own.
  EXPECT_EQ(run({"stops", feed, "--nearest"}).status, 2);
}

TEST(GtfsDays, TheDatesTheFeedCoversAreNamedWhenTheChoiceLiesOutsideOrNearTheirEnd) {
  // The coverage runs from the earliest start to the latest end of the two services. Both ends
  // come from WK here, and 2026-10-31 counts although it is a Saturday, on which WK does not run.
  const std::string weeks =
      "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
      "WK,1,1,1,1,1,0,0,20260526,20261031\n"
      "WE,0,0,0,0,0,1,1,20260601,20261025\n";
  // The import fails when both chosen dates lie outside, and goes on with a notice when one still
  // lies inside. With WK added on 2026-12-23 the end moves from 2026-10-31 to that day: the
  // Wednesday is in, the Saturday three days later is out, and the status is 0. The dates of
  // feed_info.txt outrank the calendar: an end of 2026-10-30 cuts a day off, and a start of
  // 2026-07-01 leaves the June dates outside though both services run then.
  const struct {
    const char* name;
    Tables extra;
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {"both dates after the end", {}, {"--date", "2026-12-23"}, 1,
       "quaywise-gtfs: Wednesday 2026-12-23 and Saturday 2026-12-26 lie outside the dates of the feed: the feed "
       "covers 2026-05-26 to 2026-10-31: nothing written\n"},
      {"both dates before the start", {}, {"--weekday", "2026-05-20", "--weekend", "2026-05-23"}, 1,
       "the feed covers 2026-05-26 to 2026-10-31: nothing written"},
      {"an added date stretches the calendar",
       {{"calendar_dates.txt", "service_id,date,exception_type\nWK,20261223,1\n"}},
       {"--date", "2026-12-23"}, 0, "quaywise-gtfs: the feed ends on Wednesday 2026-12-23, within 7 days of the chosen "
       "dates (Saturday 2026-12-26 lies outside it): the feed covers 2026-05-26 to 2026-12-23; a newer feed is needed soon\n"},
      {"feed_info's end date ends it",
       {{"feed_info.txt", "feed_publisher_name,feed_publisher_url,feed_lang,feed_start_date,feed_end_date\n"
                          "P,http://example.invalid,en,,20261030\n"}},
       {"--weekday", "2026-10-28", "--weekend", "2026-10-24"}, 0,
       "quaywise-gtfs: the feed ends on Friday 2026-10-30, within 7 days of the chosen dates: the feed covers "
       "2026-05-26 to 2026-10-30; a newer feed is needed soon\n"},
      {"feed_info's start date starts it",
       {{"feed_info.txt", "feed_publisher_name,feed_publisher_url,feed_lang,feed_start_date\n"
                          "P,http://example.invalid,en,20260701\n"}},
       {"--weekday", "2026-06-03", "--weekend", "2026-06-06"}, 1,
       "the feed covers 2026-07-01 to 2026-10-31: nothing written"},
  };
  for (const auto& c : cases) {
    Tables t = basefeed();
    t["calendar.txt"] = weeks;
    // T2 gives WE a trip from 08:00 to 08:20, so the weekend has a train as well.
    t["trips.txt"] += "R1,WE,T2,Harbour Point\n";
    t["stop_times.txt"] += "T2,08:00:00,08:00:00,QS1,1\nT2,08:20:00,08:20:00,HP1,2\n";
    // The extra tables go in last and replace a table of the same name whole.
    for (const auto& [file, bytes] : c.extra) t[file] = bytes;
    TempDir d;
    const std::string feed = writefeed(d, t);
    const fs::path dir = d.path() / "menu";
    fs::create_directory(dir);
    // An older menu.dat stands in the folder beforehand, to show that a refused import leaves it
    // as it was.
    writefile(dir / "menu.dat", "old");
    const Result r = run(with({"menu", feed, dir.string(), "--title", "T", "QS", "HP"}, c.args));
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
    if (c.status != 0) {
      EXPECT_EQ(readfile(dir / "menu.dat"), "old") << c.name;
    }
  }
  // Far from the end nothing is said of it.
  TempDir d;
  const Result r = timetable(writefeed(d, basefeed()), "QS", "HP");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("the feed"), std::string::npos) << r.err;
}

TEST(GtfsDays, NoTrainSaysWhatStoodInTheWay) {
  // Quayside, Mill Road and Harbour Point on one line; B runs to Quayside.
  const std::string header = "trip_id,arrival_time,departure_time,stop_id,stop_sequence,pickup_type,drop_off_type\n";
  // A pickup_type or drop_off_type of 1 means that no one may get on or off there. Trips are
  // counted by station and not by platform: in the first case T1 leaves from QS1 and T2 from QS2,
  // and the message speaks of 2 trips at Quayside. The route types 3, 0, 4 and 2 turn up in the
  // messages as bus, tram, ferry and train.
  const struct {
    const char* name;
    std::string routeType;
    std::string times;
    const char* from;
    const char* to;
    const char* says;
  } cases[] = {
      {"no pickup at FROM", "3",
       "T1,06:00:00,06:00:00,QS1,1,1,0\nT1,06:10:00,06:10:00,HP1,2,0,0\n"
       "T2,07:00:00,07:00:00,QS2,1,1,0\nT2,07:10:00,07:10:00,HP1,2,0,0\n",
       "Quayside", "Harbour Point",
       "no bus runs from Quayside to Harbour Point on Wednesday 2026-12-23 or Saturday 2026-12-26: 2 trips call at "
       "Quayside and later at Harbour Point but let no one on at Quayside: nothing written\n"},
      {"no drop-off at TO", "0",
       "T1,06:00:00,06:00:00,QS1,1,0,0\nT1,06:10:00,06:10:00,HP1,2,0,1\n", "Quayside", "Harbour Point",
       "no tram runs from Quayside to Harbour Point on Wednesday 2026-12-23 or Saturday 2026-12-26: 1 trip calls at "
       "Quayside and later at Harbour Point but let no one off at Harbour Point: nothing written\n"},
      {"the other order", "4",
       "T1,06:00:00,06:00:00,QS1,1,0,0\nT1,06:10:00,06:10:00,HP1,2,0,0\n", "Harbour Point", "Quayside",
       "no ferry runs from Harbour Point to Quayside on Wednesday 2026-12-23 or Saturday 2026-12-26: 1 trip calls at "
       "both only in the other order, Quayside before Harbour Point: nothing written\n"},
      {"no trip at both", "2", "T1,06:00:00,06:00:00,QS1,1,0,0\nT1,06:10:00,06:10:00,MR,2,0,0\n", "Quayside",
       "Harbour Point",
       "no train runs from Quayside to Harbour Point on Wednesday 2026-12-23 or Saturday 2026-12-26: no trip calls "
       "at both: nothing written\n"},
  };
  for (const auto& c : cases) {
    Tables t = basefeed();
    t["routes.txt"] = "route_id,route_short_name,route_long_name,route_type\nR1,H,Harbour Line," + c.routeType + "\n";
    // XM has no day of the week and runs through calendar_dates.txt on 25 December alone, so it
    // belongs to neither chosen date; its trip T9 has no calls either. Neither may change the
    // counts in the messages.
    t["calendar.txt"] += "XM,0,0,0,0,0,0,0,20260101,20271231\n";
    t["calendar_dates.txt"] = "service_id,date,exception_type\nXM,20261225,1\n";
    t["trips.txt"] = "route_id,service_id,trip_id,trip_headsign\nR1,WK,T1,X\nR1,WK,T2,X\nR1,XM,T9,X\n";
    t["stop_times.txt"] = header + c.times;
    TempDir d;
    const Result r = timetable(writefeed(d, t), c.from, c.to);
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(std::string("quaywise-gtfs: ") + c.says), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.name;
  }
}

TEST(GtfsDays, OtherDaysAreComparedByTheTrainsAPassengerSees) {
  // Each weekday has trips of its own ids; Monday to Thursday they run
  // alike, Friday's 07:00 leaves a minute later and its 08:00 goes elsewhere.
  const Tables t = perday(5, [](int d, const std::string& n, std::string& trips, std::string& times) {
    // Trains are matched by what is shown and not by trip id: A1 to A4 differ in id and service
    // and still count as the same train. A changed time or destination counts as one train missing
    // and one added, so Friday's 07:01 and its 08:00 to Mill Road make 2 missing and 2 added.
    const bool friday = d == 5;
    trips += "R1,S" + n + ",A" + n + ",Harbour Point\nR1,S" + n + ",B" + n + "," + (friday ? "Mill Road" : "Harbour Point") + "\n";
    times += "A" + n + (friday ? ",07:01:00,07:01:00" : ",07:00:00,07:00:00") + ",QS1,1\nA" + n +
             ",07:20:00,07:20:00,HP1,2\nB" + n + ",08:00:00,08:00:00,QS1,1\nB" + n + ",08:20:00,08:20:00,HP1,2\n";
  });
  TempDir d;
  const Result r = timetable(writefeed(d, t), "QS", "HP");
  ASSERT_EQ(r.status, 0) << r.err;
  // Wednesday is the day taken, so the other weekdays are compared with it, and those without a
  // difference are named together at the end.
  EXPECT_NE(r.err.find("weekdays as on Wednesday 2026-12-23, 2 trains; Friday 2026-12-25: 2 trains missing, 2 trains "
                       "added; Monday, Tuesday, Thursday the same\n"),
            std::string::npos)
      << r.err;
}

TEST(GtfsDays, TheRoutesTypeNamesTheVehiclesOfEveryMessage) {
  Tables t = basefeed();
  // Route type 715 lies outside the basic single-digit types, yet the messages must call it a bus.
  // The counts also check the wording: 1 bus, but 0 buses.
  t["routes.txt"] = "route_id,route_short_name,route_long_name,route_type\nR1,H,Harbour Line,715\n";
  TempDir d;
  const Result r = timetable(writefeed(d, t), "QS", "HP");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("weekdays as on Wednesday 2026-12-23, 1 bus; Monday, Tuesday, Thursday, Friday the same"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("weekends as on Saturday 2026-12-26, 0 buses"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quaywise::gtfs::testing
