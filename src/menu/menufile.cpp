/*
 * Cuts each menu row into fields at the columns where the header's words stand, so the header must
 * be read before the rows.
 */
#include "menu/menufile.h"

namespace quaywise {

ShortText menufilename(const ShortText& commandText) {
  const ShortText name = strltrim(strrtrim(commandText));
  return name.empty() ? ShortText("menu.dat") : name;
}

void readmenulines(MenuData& data, const LineSource& next) {
  next(data.menuTitle);
  ShortText header;
  next(header);
  data.datafileCol = static_cast<std::int16_t>(strfind(header, datafileWord));
  data.keyCol = static_cast<std::int16_t>(strfind(header, keyWord));
  // With Datafile at column 31 and Key at 46, the description is 30 wide and the datafile 15.
  const std::int16_t descriptionWidth = sub16(data.datafileCol, 1);
  const std::int16_t datafileWidth = sub16(data.keyCol, data.datafileCol);
  data.lastEntry = 0;
  for (int i = 1; i <= menuRows; ++i) {
    ShortText line;
    next(line);
    MenuEntry& entry = data.menuEntries[static_cast<std::size_t>(i)];
    entry.description = strmid(line, 1, descriptionWidth);
    entry.datafile = strmid(line, data.datafileCol, datafileWidth);
    entry.key = strupper(strltrim(strrtrim(strmid(line, data.keyCol, 80))));
    // Rows without a key do not end the menu: keys on rows 1 and 3 give 3.
    if (!entry.key.empty()) data.lastEntry = static_cast<std::int16_t>(i);
  }
}

void readmenufile(MenuData& menu, LineFile& file) { readmenulines(menu, file.source()); }

}  // namespace quaywise
