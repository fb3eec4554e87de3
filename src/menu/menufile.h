// The menu file: its name, its lines cut into the title, the header columns
// and the entry rows.
#pragma once

#include <array>
#include <cstdint>

#include "console/linefile.h"
#include "text/shorttext.h"

namespace quaywise {

struct MenuEntry {
  ShortText description;
  ShortText datafile;
  ShortText key;
};

// The words of the header line whose columns begin the datafile and key
// fields (searched case-sensitively).
inline constexpr const char* datafileWord = "Datafile";
inline constexpr const char* keyWord = "Key";

// Entry rows read from the file: 1 to this.
constexpr int menuRows = 12;
// The menu table's rows run from 0 to this.
constexpr int lastMenuRow = 20;

// What the menu file gave. Rows 0 and 13 to 20 are never filled.
struct MenuData {
  ShortText menuTitle;
  std::int16_t datafileCol = 0;
  std::int16_t keyCol = 0;
  std::array<MenuEntry, lastMenuRow + 1> menuEntries{};
  std::int16_t lastEntry = 0;
};

// The menu file named by the command-line text: without blanks at either
// end, "menu.dat" when nothing is left.
ShortText menufilename(const ShortText& commandText);

// Reads the title, the header and the 12 entry lines from next into data.
void readmenulines(MenuData& data, const LineSource& next);
// Reads the menu from an open line file into menu.
void readmenufile(MenuData& menu, LineFile& file);

}  // namespace quaywise
