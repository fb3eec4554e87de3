/*
 * Plans and runs the departure board. planboard turns the comma-separated keys into a list of
 * timetables, taking file and title from the menu, and gives a reason when it cannot. runboard
 * then loops over that list: it takes keys, reads the clock, decides whether the turn or the
 * minute has changed, and draws only when something has. It indexes the list without a check, so
 * it needs a board that planboard has filled.
 */
#include "app/board.h"

#include <chrono>
#include <cstring>

#include "app/day.h"
#include "console/console.h"
#include "console/linefile.h"
#include "console/system.h"
#include "menu/menufile.h"
#include "timetable/timetable.h"

namespace quaywise {

namespace {

std::string quoted(const ShortText& text) { return "'" + text.str() + "'"; }

// The entry a key names: as on the menu, the last entry with that key; 0
// when none has it.
int entrywithkey(const MenuData& menu, const ShortText& key) {
  // Rows count from 1, which leaves 0 free to mean none. The loop does not stop at a match, so a
  // later duplicate wins.
  int chosen = 0;
  for (int i = 1; i <= menuRows; ++i)
    if (menu.menuEntries[static_cast<std::size_t>(i)].key == key) chosen = i;
  return chosen;
}

// Gathers what one drawing needs from a single clock reading, so time, date and service agree.
// Weekday arithmetic wraps, so the day after Saturday is Sunday; shown turns from an index into a
// number from 1.
BoardView viewat(const Moment& now, std::size_t shown, std::size_t count) {
  const std::chrono::weekday weekday{std::chrono::sys_days{now.date}};
  const Day today = dayof(weekday);
  BoardView view;
  view.time = now.time;
  view.date = datetext(now.date);
  view.dayName = today.dayName;
  view.weekend = weekendservice(today);
  view.nextWeekend = weekendservice(dayof(weekday + std::chrono::days{1}));
  view.shown = static_cast<int>(shown) + 1;
  view.count = static_cast<int>(count);
  return view;
}

}  // namespace

bool planboard(Host& host, ProgramState& program, const Invocation& inv, Board& board, std::string& reason) {
  // Must come before the menu file is opened, because a relative name is looked up in the current
  // directory.
  enterhomedir(host, program);
  program.menuFileName = menufilename(commandline(inv.names));
  LineFile file(program.menuFileName);
  if (file.iostatus() != IoStatus::ok) {
    reason = "cannot open the menu file " + quoted(program.menuFileName);
    if (file.ioerror() != 0) reason += std::string(": ") + std::strerror(file.ioerror());
    return false;
  }
  MenuData menu;
  readmenufile(menu, file);
  // Empties what an earlier plan left. After a failure the list may hold the keys found before the
  // bad one.
  board.timetables.clear();
  board.cycleSeconds = inv.cycleSeconds;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = inv.boardKeys.find(',', start);
    // Without a further comma the count is npos, which takes the rest of the text.
    const std::string word = inv.boardKeys.substr(start, comma == std::string::npos ? comma : comma - start);
    const ShortText key = strupper(strltrim(strrtrim(ShortText(word))));
    // An empty key would match menu rows that have no key, so it is refused before the lookup.
    // "h,,o" and "h," both end here.
    if (key.empty()) {
      reason = "--board: an empty key in '" + inv.boardKeys + "'";
      return false;
    }
    const int chosen = entrywithkey(menu, key);
    if (chosen == 0) {
      reason = "--board: no entry of the menu file " + quoted(program.menuFileName) + " has the key '" + word + "'";
      return false;
    }
    // Checked before adding, so the thirteenth key is refused. A repeated key is kept and counts
    // again: "h,h" makes two turns.
    if (board.timetables.size() == boardKeysLimit) {
      reason = "--board takes at most " + std::to_string(boardKeysLimit) + " keys";
      return false;
    }
    const MenuEntry& entry = menu.menuEntries[static_cast<std::size_t>(chosen)];
    BoardTimetable& timetable = board.timetables.emplace_back();
    timetable.timetableFile = entry.datafile;
    timetable.timetableTitle = entry.description;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

std::int64_t boardseconds(const Moment& now) {
  const ShortText& t = now.time;
  // strmid counts from 1: "13:05:09" gives 13 * 3600 + 5 * 60 + 9 = 47109.
  const int seconds = strval(strmid(t, 1, 2)) * 3600 + strval(strmid(t, 4, 2)) * 60 + strval(strmid(t, 7, 2));
  return std::int64_t{std::chrono::sys_days{now.date}.time_since_epoch().count()} * 86400 + seconds;
}

void runboard(Host& host, Console& console, Board& board) {
  textmode(console, TextMode::keep);
  cursoroff(console);
  const std::size_t count = board.timetables.size();
  std::size_t shown = 0;
  std::int64_t shownSince = boardseconds(moment(host));
  // The date and minute drawn last; a new one draws the board anew.
  ShortText drawnMinute;
  bool redraw = true;
  for (;;) {
    // Every key waiting is taken; only R does anything.
    for (ShortText k = pollkey(host, console); !k.empty(); k = pollkey(host, console))
      if (redrawkey(k)) redraw = true;
    const Moment now = moment(host);
    const std::int64_t second = boardseconds(now);
    // A clock set back starts the turn again.
    if (second < shownSince) shownSince = second;
    // A single timetable never changes turn. After a long pause the board moves on by one
    // timetable, not by the number of turns missed, since the new turn starts at the present
    // second.
    if (count > 1 && second - shownSince >= board.cycleSeconds) {
      shown = (shown + 1) % count;
      shownSince = second;
      redraw = true;
    }
    // The date is part of the text, so the same hh:mm on another day still counts as new.
    const ShortText minute = datetext(now.date) + strmid(now.time, 1, 5);
    if (minute != drawnMinute) redraw = true;
    if (redraw) {
      BoardTimetable& timetable = board.timetables[shown];
      // Runs only on a pass that draws, so a changed file shows with the next minute, turn or R.
      refreshtimetable(timetable);
      drawboard(console, timetable, viewat(now, shown, count));
      drawnMinute = minute;
      redraw = false;
    }
    // Reached on every pass, drawn or not, so the loop does not spin between changes.
    idlewait(host, console);
  }
}

}  // namespace quaywise
