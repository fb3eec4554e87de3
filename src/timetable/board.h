// The departure board's screen: a timetable screen at the clock's time that
// lists only the trains still to leave, and the timetable behind it, read
// again whenever its file is replaced.
#pragma once

#include "console/console.h"
#include "text/shorttext.h"
#include "timetable/timetablefile.h"

namespace quaywise {

// One timetable of a board: the menu entry's file and title, and the last
// good reading of its file.
struct BoardTimetable {
  ShortText timetableFile;
  ShortText timetableTitle;
  TimetableRows timetable{};
  int rowCount = 0;
  // The file as it was when it was last read well.
  FileStamp stamp;
  // Whether the rows hold a reading, and whether the last try failed.
  bool read = false;
  bool unreadable = false;
};

// Reads the file again unless it is still the one read last; a file that
// cannot be read leaves the rows as they were and marks the timetable
// unreadable until a reading succeeds.
void refreshtimetable(BoardTimetable& timetable);

// The moment a board is drawn for and what it shows beside the timetable.
struct BoardView {
  ShortText time;  // 'HH:MM:SS'
  ShortText date;  // 'MM-DD-YYYY'
  ShortText dayName;
  bool weekend = false;
  bool nextWeekend = false;
  // Which timetable of how many is shown (the count shows when above 1).
  int shown = 1;
  int count = 1;
};

// The footer's bar, and the listing's one line when no train is left.
inline constexpr const char* boardBar = "Departure board: the next trains, minutes to go renewed every minute.";
inline constexpr const char* nothingLeft = "No more trains today";
// On the status row while the file cannot be read.
inline constexpr const char* unreadableNote = "File unreadable";

// Draws the whole board anew: the header rows, the trains still to leave,
// the footer; on the status row's right, the note and which of how many.
void drawboard(Console& console, const BoardTimetable& timetable, const BoardView& view);

}  // namespace quaywise
