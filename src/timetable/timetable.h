// The timetable screen: the reading, the header, the listing and the key loop.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "text/shorttext.h"
#include "timetable/listing.h"
#include "timetable/timetablefile.h"

namespace quaywise {

// Ticks without a key after which the timetable screen is drawn again.
constexpr int idleTimeout = 1080;
// Draws after which an idle timetable screen ends the program.
constexpr int refreshLimit = 6;

struct TimetableData {
  // The heading line in row 0, then the train lines, in file order.
  TimetableRows timetable{};
  int rowCount = 0;
  ShortText viewedTime;
  std::int16_t refreshCount = 0;
  std::int16_t drawTick = 0;
};

// What the last draw worked out.
struct Listing {
  std::int16_t rowIndex = 0;
  std::int16_t windowHour = 0;
  std::int16_t viewedMinutes = 0;
};

// Reads the file named (trailing blanks dropped) into timetable and draws the
// reading screen; false, with nothing drawn, when it cannot be opened.
bool readtimetable(Host& host, Console& console, TimetableData& timetable, const ShortText& timetableFile);
// Draws the screen for the viewed time, weekend or weekday service; false,
// with nothing drawn, once the refresh limit has passed.
bool drawtimetable(Host& host, Console& console, const TimetableData& timetable, Listing& listing, const ShortText& dayName,
                   bool weekend);
// The two header rows from the cursor on (the top left of a cleared
// screen): the service, a time ('HH:MM', seconds unused) on the 12-hour
// clock, the date and the day name; then the file's heading line. The time's
// clock text and minutes.
ViewedClock drawheader(Console& console, const ShortText& heading, const ShortText& time, const ShortText& date,
                       const ShortText& dayName, bool weekend);
void listtrains(Console& console, const TimetableData& timetable, Listing& listing, bool weekend);
// One line for each listed train, from the cursor on.
void printtrains(Console& console, const TrainListing& listed);
// The two minutes-to-go fields of a train; fewer minutes than shownFrom show the marker.
void printcountdowns(Console& console, const ListedTrain& train, std::int16_t shownFrom = 1);
// The footer after the listing: a bar of text, then the file shown and its title.
void drawfooter(Console& console, const ShortText& bar, const ShortText& timetableFile,
                const ShortText& timetableTitle);
// R, in either case, or the extended key whose scan code reads so.
bool redrawkey(const ShortText& k);

// How the key loop ended: draw the screen again, or back to the menu.
enum class TimetableExit { redraw, menu };
// Writes the footer and runs the key loop.
TimetableExit timetablekeys(Host& host, Console& console, TimetableData& timetable, const ShortText& timetableFile,
                            const ShortText& timetableTitle);
// The viewed time one whole hour back (-1) or on (+1).
ShortText movedhour(const ShortText& viewedTime, int step);

}  // namespace quaywise
