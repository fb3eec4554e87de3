// The timetable reader and the listing on any bytes, for any viewed time:
// at most 201 rows are kept, at most 14 trains are listed, and the screen
// never scrolls away its header.
//
// Input: one byte of flags (bit 0: weekend), eight bytes of viewed time, then
// the timetable file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/day.h"
#include "console/console.h"
#include "console/linefile.h"
#include "fuzz_support.h"
#include "menu/menu.h"
#include "timetable/timetable.h"

using namespace quaywise;
using fuzzing::require;

namespace {

void drawat(const ShortText& viewed, testing::ScriptedHost& host) {
  timetable.viewedTime = viewed;
  timetable.refreshCount = 1;
  require(drawtimetable(dayName, weekendFlag), "the screen is drawn");
  require(listing.listedCount >= 1 && listing.listedCount <= 15, "at most 14 trains are listed");
  require(listing.rowIndex >= 1 && listing.rowIndex <= 201, "the listing stays in the table");
  const testing::Frame f = host.snapshot();
  require(f.text(0, 0, 4) == "Week", "the header stays on row 0");
  require(console.row == listing.listedCount + 1 && console.col == 0, "one row per listed train");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  testing::TempDir& dir = fuzzing::folder();
  dir.write("t", bytes.substr(9));
  testing::ProgramRun run;
  run.host.frameLimit = 1;
  if ((data[0] & 1) != 0) weekendFlag = "true";
  dayName = "Monday";
  require(readtimetable(ShortText(dir.file("t"))), "the timetable file opens");
  require(timetable.rowCount >= 0 && timetable.rowCount <= 201, "at most 201 rows");
  for (int r = timetable.rowCount; r < 201; ++r)
    require(timetable.timetable[static_cast<std::size_t>(r)].empty(), "rows past the count stay empty");
  ShortText closed;
  fileline(closed);
  require(iostatus == 98, "the file is closed after reading");

  drawat(ShortText(bytes.substr(1, 8)), run.host);
  for (int hour = 0; hour <= 24; ++hour)
    for (const char* rest : {":00:00", ":19:59", ":59:59"}) {
      const std::string h = (hour < 10 ? "0" : "") + std::to_string(hour);
      drawat(ShortText(h + rest), run.host);
    }
  return 0;
}
