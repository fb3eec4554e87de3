// Where the menu screen puts things: the frame, the title and the entries.
// The screen draws by it; the check measures by it.
#pragma once

#include <string_view>

#include "console/console.h"

namespace quaywise {

// The double-line frame, rows and columns 0-based.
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
