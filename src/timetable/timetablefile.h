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

}  // namespace quaywise
