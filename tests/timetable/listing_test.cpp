/*
 * Checks how timetable rows become a list of trains with minutes to go. Text rows are parsed into
 * train lines, filtered by service mark and hour window, and given two waits counted from the
 * viewed time. Further tests cover the rows that the fourteen-train limit hides at each viewed
 * hour, checked both by hand-made cases and by comparison with real listings, and the board
 * listing, which drops departed trains and carries on with the next day's service. Row 0 of a
 * table is its heading; the crowding check takes rows without one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "timetable/listing.h"

namespace quaywise {
namespace {

// Rows beyond the given lines stay empty, and an empty row ends a listing, so a table needs no
// other end mark. The caller must not pass more lines than the table has rows.
TimetableRows table(const std::vector<std::string>& lines) {
  TimetableRows rows{};
  for (std::size_t i = 0; i < lines.size(); ++i) rows[i] = ShortText(lines[i]);
  return rows;
}

// Viewed 14:35: 875 minutes after midnight, window hour 12.
constexpr std::int16_t viewed = 875;
// A row's hour must be greater than this to be listed: at 14:35 hour 13 is in and hour 12 is out.
constexpr std::int16_t window = 12;

TEST(Listing, TheServiceTheWindowAndAnEmptyRowChooseTheTrains) {
  const TimetableRows rows = table({
      "Heading",
      "d1303:00 Soon              03:30 P1",
      "d1202:50 Too early         02:55 P2",
      "w1303:00 Weekend           03:30 P3",
      "D1303:00 Upper case        03:30 P4",
      "d1302:35 Passed            02:50 P5",
      "",
      "d1303:00 Behind the gap    03:30 P6",
  });
  // Hour 13 puts 03:00 after noon, at minute 900, so the wait is 900 - 875 = 25; 03:30 gives 930 -
  // 875 = 55. The early, weekend and upper-case rows are skipped without ending the listing,
  // unlike the empty row.
  const TrainListing weekday = choosetrains(rows, false, viewed, window);
  ASSERT_EQ(weekday.count, 2);
  EXPECT_EQ(weekday.rowIndex, 6) << "the listing stops at the empty row";
  const ListedTrain& soon = weekday.trains[0];
  EXPECT_EQ(soon.line.text1.str(), " Soon              ");
  EXPECT_EQ(soon.wait1, 25);
  EXPECT_EQ(soon.wait2, 55);
  EXPECT_TRUE(soon.rowHighlight);
  const ListedTrain& passed = weekday.trains[1];
  EXPECT_EQ(passed.wait1, 0);
  EXPECT_EQ(passed.wait2, 15);
  EXPECT_FALSE(passed.rowHighlight) << "15 minutes is too close to count as soon";

  const TrainListing weekend = choosetrains(rows, true, viewed, window);
  ASSERT_EQ(weekend.count, 1);
  EXPECT_EQ(weekend.trains[0].line.text2.str(), " P3");
}

// The minutes run from 10 to 29, so the fourteenth train is 03:23, in row 14. The row index ends
// at 15, one past the last listed row, just as it rests on the empty row when that ends the
// listing.
TEST(Listing, AtMostFourteenTrains) {
  std::vector<std::string> lines = {"Heading"};
  for (int i = 0; i < 20; ++i) lines.push_back("d1303:" + std::to_string(10 + i) + " Train");
  const TrainListing listed = choosetrains(table(lines), false, viewed, window);
  EXPECT_EQ(listed.count, listedLimit);
  EXPECT_EQ(listed.trains[13].line.time1.str(), "03:23");
  EXPECT_EQ(listed.rowIndex, 15);
}

// The minutes to go of one train at a viewed time, on the 24-hour clock:
// the row's hour puts the first time before or after noon, the second time
// is the next moment at or after it that reads as written.
TEST(Listing, MinutesToGoOnTheTwentyFourHourClock) {
  struct Case {
    const char* viewedTime;
    const char* row;
    // Negative once the first time has passed: 11:50 PM is minute 1430, so viewed at 24:00, minute
    // 1440, it gives -10. The second time, 12:20, is then the one after midnight, at 1460, and
    // gives 20.
    int wait1;
    int wait2;
    // In these cases a row is highlighted when either wait lies from 25 to 60 minutes. A wait of
    // 20 is too near and 65 too far, and a first wait of 10 still gives a highlight if the second
    // is 30.
    bool highlight;
  };
  const Case cases[] = {
      // afternoon trains seen in the morning, at noon and at midnight
      {"10:20:00", "d1301:32 Via Stony Brig    02:13 Shuttle", 192, 233, false},
      {"12:10:00", "d1301:10 Semi-fast         01:40 Bay 6", 60, 90, true},
      {"00:10:00", "d0012:22 Night owl         12:40 Bay 6", 12, 30, true},
      {"23:40:00", "d2311:50 Last train        12:20 Bay 6", 10, 40, true},
      {"24:00:00", "d2311:50 Last train        12:20 Bay 6", -10, 20, false},
      {"12:50:00", "d1301:05 Across noon       01:30 Bay 6", 15, 40, true},
      {"11:40:00", "d1111:50 Across noon       12:10 Bay 6", 10, 30, true},
      {"11:40:00", "d1212:05 Noon hour         12:40 Bay 6", 25, 60, true},
      {"00:00:00", "d0012:00 At midnight       12:00 Bay 6", 0, 0, false},
      {"13:00:00", "d0101:00 Early, seen late  01:20 Bay 6", -720, -700, false},
      // what twelve-hour minutes gave right stays
      {"14:35:00", "d1402:50 In 15             05:00 Far off", 15, 145, false},
      {"14:35:00", "d1403:00 In 25             05:00 Far off", 25, 145, true},
      {"14:35:00", "d1403:30 In 55             05:00 Far off", 55, 145, true},
      {"14:35:00", "d1403:40 In 65             05:00 Far off", 65, 145, false},
      {"14:35:00", "d1402:35 Due now           02:40 Now", 0, 5, false},
      {"09:05:59", "d0909:41 Morning           10:26 Far off", 36, 81, true},
      {"00:40:10", "d0012:50 Night             01:30 Later", 10, 50, true},
      // a blank hour reads 0; an unreadable row hour counts before noon
      {"14:35:00", "d14 2:50 Blank hour        05:00 Far off", -105, 145, false},
      {"02:00:00", "d  01:30 Blank row hour    02:10 Soon", -30, 10, false},
      // a missing second time is the next twelve o'clock
      {"14:35:00", "d1503:15 No second time", 40, 565, true},
      // hours past 12 read on the 12-hour clock
      {"14:35:00", "d1515:00 Written 24-hour   15:30 Bay 6", 25, 55, true},
  };
  for (const Case& c : cases) {
    // The viewed time is reduced to whole minutes first, so 00:40:10 counts as minute 40 and a
    // 12:50 AM train is 10 minutes away. With no second time in the row, 12:00 is assumed: after
    // 3:15 PM that is midnight, 1440 - 875 = 565.
    const ListedTrain t = listedtrain(readtrainline(ShortText(c.row)), viewedclock(ShortText(c.viewedTime)).minutes);
    EXPECT_EQ(t.wait1, c.wait1) << c.row << " at " << c.viewedTime;
    EXPECT_EQ(t.wait2, c.wait2) << c.row << " at " << c.viewedTime;
    EXPECT_EQ(t.rowHighlight, c.highlight) << c.row << " at " << c.viewedTime;
  }
}

// The window hour is the viewed hour less 2. " 9" cannot be read and counts as 0, which is above
// the window -1 of 01:00 but not above the window 0 of 02:00.
TEST(Listing, TheWindowOfAViewedHour) {
  struct Case {
    const char* hour24;
    const char* viewedTime;
    bool listed;
  };
  const Case cases[] = {
      {"13", "14:35:00", true}, {"12", "14:35:00", false}, {" 9", "01:00:00", true},
      {" 9", "02:00:00", false}, {"23", "24:00:00", true}, {"22", "24:00:00", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(inwindow(c.hour24, windowhour(viewedhour(c.viewedTime))), c.listed) << c.hour24 << " at " << c.viewedTime;
}

// No heading is skipped here, so an index into the result is also an index into the given rows.
std::vector<TrainLine> lines(const std::vector<std::string>& rows) {
  std::vector<TrainLine> out;
  for (const std::string& r : rows) out.push_back(readtrainline(ShortText(r)));
  return out;
}

// Gives n copies of one row followed by the rows in then, so the first row of then has index n.
std::vector<std::string> rows(int n, const std::string& row, const std::vector<std::string>& then = {}) {
  std::vector<std::string> all(static_cast<std::size_t>(n), row);
  all.insert(all.end(), then.begin(), then.end());
  return all;
}

TEST(Listing, TrainsThatNoViewedTimeLists) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    std::vector<int> crowded;  // indices into rows
    // When this is empty the next two fields are not compared, and their zeros mean nothing.
    int ahead;                 // of the first
    // The latest window that still lets the crowded row in, where the fewest rows ahead compete
    // with it. For hour 08 that is 7, which shuts out hour 07 rows but keeps those of hour 09.
    // Hours from 23 up stop at 22, the window of the last viewed hour, 24.
    int window;
  };
  const std::string d08 = "d0808:00 x";
  const Case cases[] = {
      {"fourteen of one hour all show", rows(14, d08), {}, 0, 0},
      {"the fifteenth of one hour never does", rows(15, d08), {14}, 14, 7},
      {"nor any after it", rows(17, d08), {14, 15, 16}, 14, 7},
      {"rows of later hours ahead count", rows(14, "d0909:00 x", {d08}), {14}, 14, 7},
      {"rows of earlier hours ahead do not", rows(14, "d0707:00 x", {d08}), {}, 0, 0},
      {"nor rows of the other service", rows(14, "w0808:00 x", {d08}), {}, 0, 0},
      {"nor rows of no service", rows(14, "D0808:00 x", {d08}), {}, 0, 0},
      {"weekend rows among themselves", rows(14, "w0808:00 x", {"w0808:30 x"}), {14}, 14, 7},
      {"hour 23 at its best at the viewed hour 24", rows(15, "d2311:00 x"), {14}, 14, 22},
      {"an hour past 23 likewise", rows(14, "d2311:00 x", {"d9911:00 x"}), {14}, 14, 22},
      {"an unreadable hour counts as 0", rows(15, "d 909:00 x"), {14}, 14, -1},
      {"an hour that no viewed time lets in", rows(14, d08, {"d-512:00 x"}), {}, 0, 0},
  };
  for (const Case& c : cases) {
    const std::vector<CrowdedTrain> got = crowdedout(lines(c.rows));
    std::vector<int> found;
    for (const CrowdedTrain& t : got) found.push_back(t.row);
    EXPECT_EQ(found, c.crowded) << c.what;
    // An empty result has no first element to look at, and the comparison above has already judged
    // it.
    if (got.empty()) continue;
    EXPECT_EQ(got[0].ahead, c.ahead) << c.what;
    EXPECT_EQ(got[0].windowHour, c.window) << c.what;
  }
}

// The crowded rows are exactly those that some viewed hour lets in and that
// the listing shows at none, on tables of mixed services and hours.
TEST(Listing, CrowdedRowsAreThoseThatNoListingShows) {
  // The odd hours test the edges: " 9" reads as 0, 99 lies past the last viewed hour, and -3 is
  // below even the window -2 of viewed hour 0, so no listing admits it.
  const char* const hours[] = {"06", "07", "08", "09", "22", "23", " 9", "99", "-3"};
  const char* const marks[] = {"d", "w", "x"};
  // A fixed seed gives the same tables on each run, so a reported round and row can be reproduced.
  unsigned seed = 7;
  auto pick = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    // The upper bits are used because the low bits of such a generator repeat after very short
    // cycles. The unsigned multiplication may overflow; it wraps by definition.
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> train = {"Heading"};
    // Gives 10 to 199 trains, so at most 200 lines with the heading.
    const int n = 10 + static_cast<int>(pick(190));
    for (int i = 0; i < n; ++i) {
      std::string text1 = " row " + std::to_string(i + 1);
      // The first text must fill its 19 characters, or the second time would not start in its own
      // column.
      text1.resize(19, ' ');
      train.push_back(std::string(marks[pick(3)]) + hours[pick(9)] + "01:00" + text1 + "01:30 x");
    }
    std::vector<bool> shown(train.size()), admitted(train.size());
    for (int viewed = 0; viewed <= lastViewedHour; ++viewed) {
      const std::int16_t w = windowhour(static_cast<std::int16_t>(viewed));
      for (const bool weekend : {false, true}) {
        // Viewed minutes of 0 will do, because the waits are not looked at; service and window
        // decide which rows are listed.
        const TrainListing listed = choosetrains(table(train), weekend, 0, w);
        // The row number starts at offset 5 of the text, behind " row ", and std::stoi stops at
        // the padding. It leads each listed train back to its index in the table.
        for (int i = 0; i < listed.count; ++i)
          shown[static_cast<std::size_t>(std::stoi(listed.trains[static_cast<std::size_t>(i)].line.text1.str().substr(5)))] = true;
      }
      for (std::size_t k = 1; k < train.size(); ++k) {
        const TrainLine line = readtrainline(ShortText(train[k]));
        // A row marked x fits neither service and so is never admitted; it must not be reported as
        // crowded out, though no listing shows it.
        if (listable(line, weekdayMark, w) || listable(line, weekendMark, w)) admitted[k] = true;
      }
    }
    std::vector<bool> crowded(train.size());
    // The heading is left out here, so reported row 0 is index 1 of the table; hence the + 1
    // below.
    for (const CrowdedTrain& t : crowdedout(lines({train.begin() + 1, train.end()})))
      crowded[static_cast<std::size_t>(t.row + 1)] = true;
    for (std::size_t k = 1; k < train.size(); ++k)
      EXPECT_EQ(crowded[k], admitted[k] && !shown[k]) << "round " << round << ", row " << k << ": " << train[k];
  }
}

// What a board lists: each train as its first time and its two minutes to go.
std::vector<std::string> boardlisting(const std::vector<std::string>& lines, bool weekend, bool nextWeekend,
                                      std::int16_t now) {
  // The next day's service is passed separately, since after a Friday or a Sunday it differs from
  // today's.
  const TrainListing listed = boardtrains(table(lines), weekend, nextWeekend, now);
  EXPECT_EQ(listed.shownFrom, 0) << "a train due this minute shows 0, never the marker";
  std::vector<std::string> shown;
  for (int i = 0; i < listed.count; ++i) {
    const ListedTrain& t = listed.trains[static_cast<std::size_t>(i)];
    shown.push_back(t.line.time1.str() + " " + std::to_string(t.wait1) + " " + std::to_string(t.wait2));
  }
  return shown;
}

TEST(BoardListing, OnlyTrainsStillToLeaveThenTheNextDaysService) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    bool weekend;
    bool nextWeekend;
    std::int16_t now;
    std::vector<std::string> shown;
  };
  // Trains of the next day count on past midnight by adding 1440. At minute 875 a 2:10 PM train
  // has left today, and tomorrow's is 850 + 1440 - 875 = 1415 minutes away. Today's trains come
  // first, then the next day's from its first row, each part in file order.
  const std::vector<Case> cases = {
      {"this minute's train shows 0, the one before has left",
       {"Heading", "d1402:34 Left              02:50 P1", "d1402:35 Now               02:50 P1",
        "d1402:50 Later             03:05 P1"},
       false, true, 875, {"02:35 0 15", "02:50 15 30"}},
      {"each row judged by itself, in file order",
       {"Heading", "d1503:00 Later             03:30 P1", "d1402:10 Left              02:40 P1",
        "d1402:40 Soon              02:55 P1"},
       false, true, 875, {"03:00 25 55", "02:40 5 20"}},
      {"the next weekday runs the same rows again, counted on past midnight",
       {"Heading", "d1402:10 Left              02:40 P1", "d1402:40 Soon              02:55 P1"}, false, false, 875,
       {"02:40 5 20", "02:10 1415 1445", "02:40 1445 1460"}},
      {"a Friday's last weekday train, then Saturday's weekend rows from hour 00 on past midnight",
       {"Heading", "d2311:30 Last              11:56 P1", "d0012:20 Weekday night     12:40 P1",
        "w0012:10 Saturday night    12:30 P1", "w0707:00 Saturday morning  07:26 P1"},
       false, true, 1400, {"11:30 10 36", "12:10 50 70", "07:00 460 486"}},
      {"a Sunday's last weekend train, then Monday's weekday rows",
       {"Heading", "w2311:00 Last              11:26 P1", "d0505:30 Monday            05:56 P1",
        "w0707:00 Sunday morning    07:26 P1"},
       true, false, 1370, {"11:00 10 36", "05:30 400 426"}},
      {"an empty row ends the rows of both days",
       {"Heading", "d1503:00 Listed            03:30 P1", "", "d1604:00 Behind the gap    04:30 P1"},
       false, false, 875, {"03:00 25 55", "03:00 1465 1495"}},
      {"nothing left today and none tomorrow", {"Heading", "d0505:30 Gone              05:56 P1"}, false, true, 875,
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(boardlisting(c.lines, c.weekend, c.nextWeekend, c.now), c.shown) << c.what;
}

TEST(BoardListing, FullFromTodayAndTomorrow) {
  std::vector<std::string> lines = {"Heading"};
  for (int h = 5; h <= 23; ++h) {
    char line[64];
    // The row hour is on the 24-hour clock but the printed times are on the 12-hour one, so 13
    // gives "d1301:15". The padded text keeps the second time in its column.
    std::snprintf(line, sizeof line, "d%02d%02d:15 Train             %02d:45 P1", h, h > 12 ? h - 12 : h,
                  h > 12 ? h - 12 : h);
    lines.push_back(line);
  }
  // At 21:00 three trains are left today; the next day's first eleven follow.
  const std::vector<std::string> shown = boardlisting(lines, false, false, 21 * 60);
  // Stops the test here on a wrong size, as the lines below index up to 13.
  ASSERT_EQ(shown.size(), static_cast<std::size_t>(listedLimit));
  EXPECT_EQ(shown[0], "09:15 15 45");
  EXPECT_EQ(shown[2], "11:15 135 165");
  // 05:15 is minute 315, and 315 + 1440 - 1260 = 495.
  EXPECT_EQ(shown[3], "05:15 495 525");
  EXPECT_EQ(shown[13], "03:15 1095 1125");
}

}  // namespace
}  // namespace quaywise
