// The viewer's files as the import writes them: timetables and the menu.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gtfs/schedule/trains.h"
#include "menu/menufile.h"
#include "menu/menulayout.h"
#include "timetable/timetablefile.h"
#include "timetable/trainline.h"

namespace quaywise::gtfs {

// The frame of the menu screen: what a title and an entry may hold. An
// entry with a one-letter key: its description field, blanks included,
// fills the frame's row; the text keeps one blank before the file name.
constexpr int keyLength = 1;
constexpr int descriptionFits = entryFits - entryBlanks - keyLength;
constexpr int descriptionText = descriptionFits - 1;

// The fields of a row's train line: day mark, hour, both times, both texts
// (code page 437).
TrainLine trainfields(const Row& row);
// The train line, blanks up to column 48.
std::string trainline(const Row& row);
// "Dep.  FROM  Arr.  TO  mins  mins" over the columns of the train lines.
std::string heading(const std::string& from, const std::string& to);
// The heading and the rows, CR LF after every line.
std::string timetablefile(const std::string& heading, const std::vector<Row>& rows);

// A line of the menu file as written.
struct MenuLine {
  std::string description;  // code page 437, cut to fit
  std::string datafile;
  char key = 'a';
};
std::string menufile(const std::string& title, const std::vector<MenuLine>& entries);

}  // namespace quaywise::gtfs
