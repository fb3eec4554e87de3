/*
 * Cuts a timetable row into its six fields and joins six fields into a row, with both directions
 * using the same column constants.
 */
#include "timetable/trainline.h"

namespace quaywise {

ShortText trainfield(const ShortText& row, TrainColumn column) {
  return strmid(row, column.start, column.width);
}

TrainLine readtrainline(const ShortText& row) {
  return {trainfield(row, dayMarkColumn), trainfield(row, hour24Column), trainfield(row, time1Column),
          trainfield(row, text1Column),   trainfield(row, time2Column),  trainfield(row, text2Column)};
}

namespace {

// Appends at the row's end and does not look at column.start, so the calls must follow column
// order without a gap: 1 + 2 + 5 + 19 + 5 + 16 = 48.
void put(ShortText& row, const ShortText& field, TrainColumn column) {
  const ShortText cut = strmid(field, 1, column.width);
  for (int i = 0; i < cut.length(); ++i) row.append(cut.at(i));
  for (int i = cut.length(); i < column.width; ++i) row.append(' ');
}

}  // namespace

ShortText writetrainline(const TrainLine& line) {
  ShortText row;
  put(row, line.dayMark, dayMarkColumn);
  put(row, line.hour24, hour24Column);
  put(row, line.time1, time1Column);
  put(row, line.text1, text1Column);
  put(row, line.time2, time2Column);
  put(row, line.text2, text2Column);
  return row;
}

}  // namespace quaywise
