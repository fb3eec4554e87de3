// The lines of a timetable file as the viewer stores them.
#pragma once

#include <array>

#include "console/linefile.h"
#include "text/shorttext.h"

namespace quaywise {

// The heading line and up to 200 train lines.
constexpr int timetableRows = 201;
using TimetableRows = std::array<ShortText, timetableRows>;

// Stores the lines from next in file order until the first read that does
// not succeed (end of file, a line too long, a read error) or the table is
// full; every other row becomes empty. The number of rows stored.
int readtimetablelines(TimetableRows& rows, const LineSource& next);

// What tells one file from another that took its name, or from itself
// rewritten: its device and inode, size and times. A name that cannot be
// looked up has no stamp.
struct FileStamp {
  bool found = false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long size = 0;
  long long modified = 0;  // nanoseconds
  long long changed = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// The stamp of the file named (trailing blanks dropped, as when it is opened).
FileStamp filestamp(const ShortText& name);

// Reads the file named into rows and its number of rows into count; false,
// with both unchanged, when it cannot be opened or a read fails (the end of
// the file, a line too long or a full table end a reading that succeeds).
bool readtimetablefile(const ShortText& name, TimetableRows& rows, int& count);

}  // namespace quaywise
