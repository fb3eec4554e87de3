#include <gtest/gtest.h>

#include "timetable/trainline.h"

namespace quaywise {
namespace {

TEST(TrainLine, ReadsTheFieldsAtTheirColumns) {
  const TrainLine t = readtrainline("d1503:15 Northbound local  03:52 Platform 2      IGNORED");
  EXPECT_EQ(t.dayMark.str(), "d");
  EXPECT_EQ(t.hour24.str(), "15");
  EXPECT_EQ(t.time1.str(), "03:15");
  EXPECT_EQ(t.text1.str(), " Northbound local  ");
  EXPECT_EQ(t.time2.str(), "03:52");
  EXPECT_EQ(t.text2.str(), " Platform 2     ");  // column 49 on is not read
}

TEST(TrainLine, AShortRowGivesShortFields) {
  const TrainLine t = readtrainline("w 9 2:5");
  EXPECT_EQ(t.hour24.str(), " 9");
  EXPECT_EQ(strval(t.hour24), 0);
  EXPECT_EQ(t.time1.str(), " 2:5");
  EXPECT_TRUE(t.text1.empty());
  EXPECT_TRUE(t.time2.empty());
}

TEST(TrainLine, WritingPadsAndCutsEachFieldToItsColumns) {
  struct Case {
    TrainLine line;
    const char* row;
  };
  const Case cases[] = {
      {{"w", "00", "12:40", " Harbour", "01:05", " Platform 3"}, "w0012:40 Harbour           01:05 Platform 3     "},
      // A long destination is cut to 19, a long second text to 16.
      {{"d", "13", "01:05", " A very long destination name", "02:00", " Platform 12345678"},
       "d1301:05 A very long destin02:00 Platform 123456"},
      // Empty texts still take their columns, so the minutes stand in line.
      {{"d", "07", "07:00", "", "07:30", ""}, "d0707:00                   07:30                "},
  };
  for (const Case& c : cases) {
    const ShortText row = writetrainline(c.line);
    EXPECT_EQ(row.str(), c.row);
    EXPECT_EQ(row.length(), trainLineShown);
    // What is written reads back as the same fields, cut to their widths.
    const TrainLine back = readtrainline(row);
    EXPECT_EQ(back.time1, c.line.time1);
    EXPECT_EQ(back.time2, c.line.time2);
    EXPECT_EQ(back.hour24, c.line.hour24);
    EXPECT_EQ(strrtrim(back.text1), strrtrim(strmid(c.line.text1, 1, 19)));
  }
}

}  // namespace
}  // namespace quaywise
