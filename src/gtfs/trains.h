// The trains of a pair, and the rows they make on a calendar date.
#pragma once

#include <string>

namespace quaywise::gtfs {

// A run of one trip from FROM to TO, in seconds of its service day.
struct Train {
  int trip = 0;
  int depart = 0;
  int arrive = 0;
  // Code page 437, the first with its leading blank: texts that trains
  // share, held by the timetables that made them.
  const std::string* text1 = nullptr;
  const std::string* text2 = nullptr;
};

// A train as a row of one calendar date.
struct Row {
  bool weekend = false;
  int depart = 0;  // seconds of the calendar date, under 24 hours
  int arrive = 0;  // may be 24 hours or more
  const Train* train = nullptr;
};

}  // namespace quaywise::gtfs
