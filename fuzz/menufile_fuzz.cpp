// The menu file reader and the menu screen on any bytes: the reader fills
// only rows 1 to 12, keys come trimmed and in upper case, and the bar can be
// moved over any menu without leaving the table.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/linefile.h"
#include "console/system.h"
#include "fuzz_support.h"
#include "menu/menu.h"

using namespace quaywise;
using fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing::TempDir& dir = fuzzing::folder();
  dir.write("menu.dat", std::string(reinterpret_cast<const char*>(data), size));
  testing::ProgramRun run;
  run.host.frameLimit = 1;
  run.host.spinLimit = 100000;

  MenuData& menu = run.state.menu;
  {
    LineFile file{ShortText(dir.file("menu.dat"))};
    require(file.iostatus() == IoStatus::ok, "the menu file opens");
    readmenufile(menu, file);
  }

  require(menu.lastEntry >= 0 && menu.lastEntry <= 12, "lastEntry is a row of the file");
  require(menu.lastEntry == 0 || !menu.menuEntries[static_cast<std::size_t>(menu.lastEntry)].key.empty(),
          "lastEntry has a key");
  for (int i = 0; i <= 20; ++i) {
    const MenuEntry& e = menu.menuEntries[static_cast<std::size_t>(i)];
    if (i == 0 || i > 12) {
      require(e.key.empty() && e.description.empty() && e.datafile.empty(), "rows 0 and 13 to 20 stay empty");
      continue;
    }
    if (i > menu.lastEntry) require(e.key.empty(), "no key after lastEntry");
    const ShortText& k = e.key;
    if (!k.empty()) require(k.at(0) != ' ' && k.at(k.length() - 1) != ' ', "keys are trimmed");
    for (int c = 0; c < k.length(); ++c) require(!(k.at(c) >= 'a' && k.at(c) <= 'z'), "keys are in upper case");
  }

  MenuSelection& selection = run.state.selection;
  drawmenu(run.host, run.console(), menu, selection, "Monday");
  // The bar twice round the menu both ways, then Esc.
  for (int i = 0; i < 26; ++i) run.host.press(testing::down());
  for (int i = 0; i < 26; ++i) run.host.press(testing::up());
  run.host.press(testing::esc());
  try {
    require(selectionloop(run.host, run.console(), menu, selection, run.state.previousTimeText, abs16(tickcount(run.host))) == MenuExit::esc,
            "Esc ends the menu");
  } catch (const testing::ScriptEnded&) {
    fuzzing::fail("the menu did not take Esc");
  }
  require(selection.selectedEntry >= 0 && selection.selectedEntry <= 21, "the bar stays in the table");
  return 0;
}
