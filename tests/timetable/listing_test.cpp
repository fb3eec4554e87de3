#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "timetable/listing.h"

namespace quaywise {
namespace {

TimetableRows table(const std::vector<std::string>& lines) {
  TimetableRows rows{};
  for (std::size_t i = 0; i < lines.size(); ++i) rows[i] = ShortText(lines[i]);
  return rows;
}

// Viewed 14:35: 155 minutes on the 12-hour basis, window hour 12.
constexpr std::int16_t viewed = 155;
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

TEST(Listing, AtMostFourteenTrains) {
  std::vector<std::string> lines = {"Heading"};
  for (int i = 0; i < 20; ++i) lines.push_back("d1303:" + std::to_string(10 + i) + " Train");
  const TrainListing listed = choosetrains(table(lines), false, viewed, window);
  EXPECT_EQ(listed.count, listedLimit);
  EXPECT_EQ(listed.trains[13].line.time1.str(), "03:23");
  EXPECT_EQ(listed.rowIndex, 15);
}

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

}  // namespace
}  // namespace quaywise
