// The viewer's files as the import writes them, and writing them safely.
#pragma once

#include <string>
#include <vector>

#include "gtfs/model.h"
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
constexpr int trainsPerFile = timetableRows - 1;

// The fields of a row's train line: day mark, hour, both times, both texts
// (code page 437).
TrainLine trainfields(const Row& row);
// The train line, blanks up to column 48.
std::string trainline(const Row& row);
// "Dep.  FROM  Arr.  TO  mins  mins" over the columns of the train lines.
std::string heading(const std::string& from, const std::string& to);
// The heading and the rows, CR LF after every line.
std::string timetablefile(const std::string& heading, const std::vector<Row>& rows);

struct MenuEntry {
  std::string description;  // code page 437, cut to fit
  std::string datafile;
  char key = 'a';
};
std::string menufile(const std::string& title, const std::vector<MenuEntry>& entries);

// Writes files into one folder: each under a temporary name, then renamed
// into place in the order given; a failure at any point leaves the folder
// as it was. Names are plain file names, never paths.
class FolderWriter {
 public:
  // With create, a missing folder is made (and removed again on failure).
  FolderWriter(const std::string& folder, bool create);
  ~FolderWriter();
  FolderWriter(const FolderWriter&) = delete;
  FolderWriter& operator=(const FolderWriter&) = delete;
  void add(const std::string& name, const std::string& bytes);
  // Throws FeedError; on failure nothing has changed.
  void commit();

 private:
  struct File {
    std::string name;
    std::string temp;
    std::string backup;
    bool existed = false;
    bool placed = false;
  };
  void undo();
  std::string folder_;
  int dir_ = -1;
  bool created_ = false;
  std::vector<File> files_;
  int serial_ = 0;
};

}  // namespace quaywise::gtfs
