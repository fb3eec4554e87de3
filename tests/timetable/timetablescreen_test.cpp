#include <gtest/gtest.h>

#include "app/day.h"
#include "console/console.h"
#include "support/scripted_host.h"
#include "timetable/timetable.h"

namespace quaywise {
namespace {

using testing::Frame;
using testing::ProgramRun;

// Draws the timetable screen from rows held in memory, as after a reading.
class Screen : public ::testing::Test {
 protected:
  ProgramRun run;
  Console& console = run.console();
  TimetableData& timetable = run.state.timetable;
  Listing& listing = run.state.listing;
  Day day;
  bool weekend = false;

  void SetUp() override {
    run.host.setdate(1998, 3, 4);
    day = findday(run.host);
    timetable.refreshCount = 1;
  }
  bool drawn() { return drawtimetable(run.host, console, timetable, listing, day.dayName, weekend); }
  Frame draw(const std::vector<std::string>& rows, const std::string& viewed) {
    timetable.timetable.fill(ShortText());
    for (std::size_t i = 0; i < rows.size(); ++i) timetable.timetable[i] = ShortText(rows[i]);
    timetable.rowCount = static_cast<int>(rows.size());
    timetable.viewedTime = ShortText(viewed);
    EXPECT_TRUE(drawn());
    return run.snapshot();
  }
};

struct ClockCase {
  std::string viewed;
  std::string text;
  int minutes;
  int windowHour;
};

TEST_F(Screen, TheViewedTimeOnTheTwelveHourClock) {
  const std::vector<ClockCase> cases = {
      {"00:40:10", "12:40 AM", 40, -2}, {"09:05:59", "9:05 AM", 545, 7},  {"11:59:00", "11:59 AM", 719, 9},
      {"12:30:00", "12:30 PM", 750, 10}, {"13:05:00", "1:05 PM", 785, 11},  {"15:07:42", "3:07 PM", 907, 13},
      {"23:59:59", "11:59 PM", 1439, 21}, {"24:00:00", "12:00 PM", 1440, 22},
  };
  for (const auto& c : cases) {
    const Frame f = draw({"Heading"}, c.viewed);
    const int n = static_cast<int>(c.text.size());
    EXPECT_EQ(f.text(0, 20, n), c.text) << c.viewed;
    EXPECT_TRUE(f.attrs(0, 20, n, 0x70)) << c.viewed;
    EXPECT_EQ(f.text(0, 20 + n, 31), "  03-04-1998   Wednesday       ") << c.viewed;
    EXPECT_TRUE(f.attrs(0, 20 + n, 60 - n, 0x07)) << c.viewed;
    EXPECT_EQ(listing.viewedMinutes, c.minutes) << c.viewed;
    EXPECT_EQ(listing.windowHour, c.windowHour) << c.viewed;
  }
}

// The status row, a heading cut at 46 and 66 characters and every colour of
// the listing are shown whole by a golden screen (golden_test.cpp).
TEST_F(Screen, WeekendsAShortHeadingAndNone) {
  weekend = true;
  Frame f = draw({std::string(30, 'h')}, "15:07:42");
  EXPECT_EQ(f.text(0, 0, 8), "Weekends");
  EXPECT_TRUE(f.attrs(1, 0, 30, 0x70));
  EXPECT_TRUE(f.attrs(1, 30, 50, 0x07));

  f = draw({}, "15:07:42");
  EXPECT_EQ(f.text(1), std::string(80, ' '));
  EXPECT_TRUE(f.attrs(1, 0, 80, 0x07));
  EXPECT_EQ(console.row, 2);
}

TEST_F(Screen, TheRefreshLimitEndsBeforeAnythingIsDrawn) {
  draw({"Heading"}, "10:00:00");
  locate(console, 5, 5);
  printtext(console, "left over");
  timetable.refreshCount = 6;
  EXPECT_TRUE(drawn());
  timetable.refreshCount = 7;
  locate(console, 5, 5);
  printtext(console, "left over");
  EXPECT_FALSE(drawn());
  EXPECT_EQ(run.snapshot().text(5, 5, 9), "left over");
}

// A train line: day mark, hour, two times and their texts.
std::string train(const std::string& mark, const std::string& hour, const std::string& time1,
                  const std::string& time2, const std::string& text1 = " Northbound local  ",
                  const std::string& text2 = " Platform 2     ") {
  return mark + hour + time1 + text1 + time2 + text2;
}

TEST_F(Screen, WhichRowsAreListed) {
  const std::vector<std::string> rows = {
      "Heading",
      train("d", "13", "01:10", "01:40"),  // listed: the hour before
      train("d", "12", "12:50", "01:20"),  // too early
      train("w", "14", "02:40", "03:10"),  // weekend service
      train("D", "14", "02:41", "03:11"),  // upper case marks are never listed
      train("x", "14", "02:42", "03:12"),
      train("d", "23", "11:00", "11:30"),
      train("d", " 9", "09:00", "09:30"),  // hour read as 0
  };
  Frame f = draw(rows, "14:35:00");
  EXPECT_EQ(f.text(2, 0, 5), "01:10");
  EXPECT_EQ(f.text(3, 0, 5), "11:00");
  EXPECT_EQ(f.text(4), std::string(80, ' '));

  weekend = true;
  f = draw(rows, "14:35:00");
  EXPECT_EQ(f.text(2, 0, 5), "02:40");
  EXPECT_EQ(f.text(3), std::string(80, ' '));

  weekend = false;
  f = draw(rows, "01:15:00");
  EXPECT_EQ(f.text(5, 0, 5), "09:00") << "an unreadable hour counts as 0";
  f = draw(rows, "02:00:00");
  EXPECT_NE(f.text(5, 0, 5), "09:00");
}

TEST_F(Screen, FourteenTrainsAtMostAndAnEmptyLineEndsTheListing) {
  std::vector<std::string> rows = {"Heading"};
  for (int i = 0; i < 20; ++i) rows.push_back(train("d", "15", "03:" + std::to_string(10 + i), "04:00"));
  Frame f = draw(rows, "14:35:00");
  EXPECT_EQ(f.text(15, 0, 5), "03:23");
  EXPECT_EQ(f.text(16), std::string(80, ' '));
  EXPECT_EQ(console.row, 16);

  rows.insert(rows.begin() + 4, "");
  f = draw(rows, "14:35:00");
  EXPECT_EQ(f.text(4, 0, 5), "03:12");
  EXPECT_EQ(f.text(5), std::string(80, ' '));
  EXPECT_EQ(console.row, 5);
}

TEST_F(Screen, ShortRowsPullTheRestLeftAndCountOnAfterNoon) {
  Frame f = draw({"Heading", "d1303:15 x"}, "12:50:00");
  // time1 '03:15' of hour 13 is 3:15 PM; the missing time2 reads 12:00, the
  // next midnight.
  EXPECT_EQ(f.text(2, 0, 24), "03:15 x   145   670     ");
  EXPECT_TRUE(f.attrs(2, 0, 80, 0x07));
}

// The colours of a listed line as the golden screens write them: '.' light
// grey on black, '#' black on light grey, 'c' black on light cyan.
std::string colours(const Frame& f, int row, int count) {
  std::string s;
  for (int c = 0; c < count; ++c) {
    const std::uint8_t a = f.attr(row, c);
    s += a == 0x07 ? '.' : a == 0x70 ? '#' : a == 0xB0 ? 'c' : '?';
  }
  return s;
}

// Whole listings around noon and midnight: each train counts down to its own
// half of the day, and an arrival after midnight counts on past it.
TEST_F(Screen, TheCountdownAcrossNoonAndMidnight) {
  struct Line {
    std::string text;
    std::string colours;
  };
  struct Case {
    std::string viewed;
    std::vector<std::string> rows;
    std::vector<Line> shown;
  };
  // The colours of a plain row and of a highlighted one up to the minutes.
  const std::string plain(45, '.');
  const std::string bar = "ccccc###################ccccc################";
  const std::string text1 = " Northbound local  ", text2 = " Platform 2     ";
  const std::vector<Case> cases = {
      {"12:10:00",
       {"Heading", train("d", "12", "12:00", "12:26"), train("d", "13", "01:10", "01:40"),
        train("d", "14", "02:12", "02:53")},
       {{"12:00" + text1 + "12:26" + text2 + "    **    16", plain + "......cccccc"},
        {"01:10" + text1 + "01:40" + text2 + "    60    90", bar + "############"},
        {"02:12" + text1 + "02:53" + text2 + "   122   163", plain + "............"}}},
      {"00:10:00",
       {"Heading", train("d", "00", "12:22", "12:40"), train("d", "01", "01:15", "01:50")},
       {{"12:22" + text1 + "12:40" + text2 + "    12    30", bar + "cccccccccccc"},
        {"01:15" + text1 + "01:50" + text2 + "    65   100", plain + "............"}}},
      {"23:40:00",
       {"Heading", train("d", "22", "10:50", "11:20"), train("d", "23", "11:50", "12:20")},
       {{"10:50" + text1 + "11:20" + text2 + "    **    **", plain + "............"},
        {"11:50" + text1 + "12:20" + text2 + "    10    40", bar + "cccccc######"}}},
  };
  for (const Case& c : cases) {
    const Frame f = draw(c.rows, c.viewed);
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      const int row = 2 + static_cast<int>(i);
      EXPECT_EQ(f.text(row), c.shown[i].text + std::string(23, ' ')) << c.viewed << " row " << row;
      EXPECT_EQ(colours(f, row, 57), c.shown[i].colours) << c.viewed << " row " << row;
    }
    EXPECT_EQ(f.text(2 + static_cast<int>(c.shown.size())), std::string(80, ' ')) << c.viewed;
  }
}

}  // namespace
}  // namespace quaywise
