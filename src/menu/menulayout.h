// Where the menu screen puts things: the date, the clock, the frame, the
// title, the entries and the prompt.
// The screen draws by it; the check measures by it.
#pragma once

#include <string_view>

#include "console/console.h"

namespace quaywise {

// Rows and columns are 0-based.

// The day name and the date, at the top left.
constexpr int dateRow = 0;
constexpr int dateCol = 0;
// The clock line: its label from here on the top row, the time after it.
constexpr int clockRow = 0;
constexpr int clockCol = 41;
// Where the clock line leaves the cursor when the time has not changed.
constexpr int clockParkRow = 17;
constexpr int clockParkCol = 63;
// The prompt under the frame.
constexpr int promptRow = 17;
constexpr int promptCol = 5;
// Where the cursor stands on the screen cleared for a chosen timetable.
constexpr int chosenRow = 12;
constexpr int chosenCol = 34;

// The double-line frame.
constexpr int frameTop = 1;
constexpr int frameLeft = 1;
constexpr int frameBottom = 16;
constexpr int frameRight = 62;

// The title between its marks, on this row from entryCol.
constexpr int titleRow = 2;
inline constexpr const char* titleOpen = "***   [";
inline constexpr const char* titleClose = "]  ***";
constexpr int titleMarks = static_cast<int>(std::string_view(titleOpen).size() + std::string_view(titleClose).size());

// Entry i stands on screen row i + entryRowOffset, from column entryCol, as
// a blank, its key, a blank and its description.
constexpr int entryRowOffset = 3;
constexpr int entryCol = 15;
constexpr int entryBlanks = 2;

// The longest title and entry line that end inside the frame, and that end
// on their own screen row.
constexpr int titleFits = frameRight - entryCol - titleMarks;
constexpr int entryFits = frameRight - entryCol;
constexpr int titleFitsRow = screenCols - entryCol - titleMarks;
constexpr int entryFitsRow = screenCols - entryCol;

}  // namespace quaywise
