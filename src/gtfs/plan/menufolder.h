// A menu's folder written: its timetables, menu.dat and the download kept
// beside them, all or nothing.
#pragma once

#include <string>
#include <vector>

#include "gtfs/plan/menuplan.h"
#include "gtfs/read/fetch.h"

namespace quaywise::gtfs {

struct MenuWritten {
  std::vector<std::string> unchanged;  // the files left as they were
  std::vector<std::string> names;      // of the entries' files, as menu.dat names them
  std::vector<std::string> warnings;   // why the download is not kept, ...
};

// The entries' timetables (headings[p] that of pair p), then menu.dat with
// the title (code page 437), and a download of feed kept in
// keptfolder(folder). A timetable that the menu there names and that
// changes is written under another name first ("quayharb2.dat"), named by
// a menu.dat renamed into place, and only then under its own name, named
// by a second menu.dat: whenever the import ends, even killed, the menu
// names only files of one import, old or new. The kept copy is never a
// cause of failure: where it cannot be kept, warnings say why.
MenuWritten writemenu(const std::string& folder, const std::string& title, const std::vector<std::string>& headings,
                      const std::vector<Entry>& entries, const LocalFeed& feed);

}  // namespace quaywise::gtfs
