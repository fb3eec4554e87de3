// A menu's folder written: its timetables, menu.dat and the download kept
// beside them, all or nothing.
#pragma once

#include <string>
#include <vector>

#include "gtfs/plan/menuplan.h"
#include "gtfs/read/fetch.h"

namespace quaywise::gtfs {

// The entries' timetables (headings[p] that of pair p), then menu.dat with
// the title (code page 437), and a download of feed kept in
// keptfolder(folder); the names of the files left as they were.
std::vector<std::string> writemenu(const std::string& folder, const std::string& title,
                                   const std::vector<std::string>& headings, const std::vector<Entry>& entries,
                                   const LocalFeed& feed);

}  // namespace quaywise::gtfs
