// The timetable reader and the listing on any bytes, for any viewed time:
// at most 201 rows are kept, at most 14 trains are listed, and the screen
// never scrolls away its header.
//
// Input: one byte of flags (bit 0: weekend), eight bytes of viewed time, then
// the timetable file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "console/console.h"
#include "fuzz_support.h"
#include "menu/menu.h"
#include "timetable/timetable.h"

using namespace quaywise;
using fuzzing::require;

namespace {

// Counts this process's open descriptors by listing /proc/self/fd. The descriptor that the listing
// itself holds is counted too, so the number means something only when compared with another call.
int openfiles() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Draws one viewed time, then calls choosetrains again with the viewedMinutes and windowHour left
// in the listing, so that the count can be held against the cursor: no trains leave it on row 2,
// 14 trains on row 16.
void drawat(testing::ProgramRun& run, const ShortText& viewed, bool weekend) {
  TimetableData& timetable = run.state.timetable;
  const Listing& listing = run.state.listing;
  timetable.viewedTime = viewed;
  timetable.refreshCount = 1;
  require(drawtimetable(run.host, run.console(), timetable, run.state.listing, "Monday", weekend), "the screen is drawn");
  const int listed = choosetrains(timetable.timetable, weekend, listing.viewedMinutes, listing.windowHour).count;
  require(listed >= 0 && listed <= 14, "at most 14 trains are listed");
  require(listing.rowIndex >= 1 && listing.rowIndex <= 201, "the listing stays in the table");
  const testing::Frame f = run.snapshot();
  require(f.text(0, 0, 4) == "Week", "the header stays on row 0");
  require(run.console().row == listed + 2 && run.console().col == 0, "one row per listed train");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One flag byte and eight of viewed time must be there; exactly nine bytes mean an empty
  // timetable file.
  if (size < 9) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  testing::TempDir& dir = fuzzing::folder();
  dir.write("t", bytes.substr(9));
  testing::ProgramRun run;
  run.host.frameLimit = 1;
  const bool weekend = (data[0] & 1) != 0;
  const TimetableData& timetable = run.state.timetable;
  // Taken just before the read, so that a difference afterwards can only come from readtimetable.
  const int before = openfiles();
  require(readtimetable(run.host, run.console(), run.state.timetable, ShortText(dir.file("t"))), "the timetable file opens");
  require(openfiles() == before, "the file is closed after reading");
  require(timetable.rowCount >= 0 && timetable.rowCount <= 201, "at most 201 rows");
  for (int r = timetable.rowCount; r < 201; ++r)
    require(timetable.timetable[static_cast<std::size_t>(r)].empty(), "rows past the count stay empty");

  drawat(run, ShortText(bytes.substr(1, 8)), weekend);
  // These draws share one run, so each starts from the listing the last one left. Hour 24 goes one
  // past the clock's last hour.
  for (int hour = 0; hour <= 24; ++hour)
    for (const char* rest : {":00:00", ":19:59", ":59:59"}) {
      // Pads to two digits: hour 7 with ":19:59" gives "07:19:59".
      const std::string h = (hour < 10 ? "0" : "") + std::to_string(hour);
      drawat(run, ShortText(h + rest), weekend);
    }
  return 0;
}
