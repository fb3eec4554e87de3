#include "console/linefile.h"
#include "menu/menu.h"

namespace quaywise {

MenuData menu;

void readmenufile() {
  fileline(menu.menuTitle);
  ShortText header;
  fileline(header);
  menu.datafileCol = static_cast<std::int16_t>(strfind(header, "Datafile"));
  menu.keyCol = static_cast<std::int16_t>(strfind(header, "Key"));
  const std::int16_t descriptionWidth = sub16(menu.datafileCol, 1);
  const std::int16_t datafileWidth = sub16(menu.keyCol, menu.datafileCol);
  menu.lastEntry = 0;
  for (int i = 1; i <= 12; ++i) {
    ShortText line;
    fileline(line);
    MenuEntry& entry = menu.menuEntries[static_cast<std::size_t>(i)];
    entry.description = strmid(line, 1, descriptionWidth);
    entry.datafile = strmid(line, menu.datafileCol, datafileWidth);
    entry.key = strupper(strltrim(strrtrim(strmid(line, menu.keyCol, 80))));
    if (!entry.key.empty()) menu.lastEntry = static_cast<std::int16_t>(i);
  }
}

}  // namespace quaywise
