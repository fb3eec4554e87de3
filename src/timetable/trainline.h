// The fixed columns of a train line of a timetable file: the one place that
// knows them. The viewer and --check read rows through it; the import writes
// rows through it.
#pragma once

#include "text/shorttext.h"

namespace quaywise {

// A field of a train line: its first column (1-based) and its width.
struct TrainColumn {
  int start;
  int width;
};

constexpr TrainColumn dayMarkColumn{1, 1};
constexpr TrainColumn hour24Column{2, 2};
constexpr TrainColumn time1Column{4, 5};
constexpr TrainColumn text1Column{9, 19};
constexpr TrainColumn time2Column{28, 5};
constexpr TrainColumn text2Column{33, 16};
// Columns after this one are never read nor shown.
constexpr int trainLineShown = 48;
// A heading line is shown up to this column, as a bar up to this one.
constexpr int headingShown = 66;
constexpr int headingBar = 46;
// Weekday and weekend marks.
inline constexpr const char* weekdayMark = "d";
inline constexpr const char* weekendMark = "w";

// The fields of a row as the viewer cuts them: a short row gives short or
// empty fields; nothing is padded.
struct TrainLine {
  ShortText dayMark;
  ShortText hour24;
  ShortText time1;
  ShortText text1;
  ShortText time2;
  ShortText text2;
};

ShortText trainfield(const ShortText& row, TrainColumn column);
TrainLine readtrainline(const ShortText& row);

// A row with every field at its column, each field padded with blanks or cut
// to its width: always 48 characters, since the viewer prints the minutes to
// go right after the row's text and a shorter row would pull them left.
ShortText writetrainline(const TrainLine& line);

}  // namespace quaywise
