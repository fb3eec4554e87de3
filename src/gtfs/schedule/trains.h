// The trains of a pair, and the rows they make on a calendar date.
#pragma once

#include <string>
#include <string_view>

#include "gtfs/read/routes.h"
#include "timetable/timetablefile.h"

namespace quaywise::gtfs {

// The trains a timetable file holds.
constexpr int trainsPerFile = timetableRows - 1;

// The texts of a train line, each after one blank: where the train goes;
// the platform it leaves from, else its track, else its route's short or
// long name. UTF-8 in, code page 437 out.
std::string firsttext(std::string_view headsign);
std::string secondtext(std::string_view platform, std::string_view track, const Route& route);

// A run of one trip from FROM to TO, in seconds of its service day.
struct Train {
  int trip = 0;
  int depart = 0;
  int arrive = 0;
  // Code page 437, the first with its leading blank: texts that trains
  // share, held by the timetables that made them.
  const std::string* text1 = nullptr;
  const std::string* text2 = nullptr;
  // Its calls at FROM and TO (stop sequences, stops) and, run by
  // frequencies, the start of its run: what live times are matched by.
  long fromSeq = -1, toSeq = -1;
  int fromStop = -1, toStop = -1;
  int start = -1;
};

// What live times say of a row: nothing; running, late or early by
// Row::late minutes; cancelled; not stopping at FROM or at TO.
enum class Live : unsigned char { none, running, cancelled, skipsFrom, skipsTo };

// A train as a row of one calendar date.
struct Row {
  bool weekend = false;
  int depart = 0;  // seconds of the calendar date, under 24 hours
  int arrive = 0;  // may be 24 hours or more
  const Train* train = nullptr;
  Live live = Live::none;
  short late = 0;  // minutes, as the times shown differ from the timetable's
};

}  // namespace quaywise::gtfs
