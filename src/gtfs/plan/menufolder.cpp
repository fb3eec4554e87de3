#include "gtfs/plan/menufolder.h"

#include <optional>

#include "gtfs/plan/files.h"
#include "gtfs/plan/writer.h"

namespace quaywise::gtfs {

std::vector<std::string> writemenu(const std::string& folder, const std::string& title,
                                   const std::vector<std::string>& headings, const std::vector<Entry>& entries,
                                   const LocalFeed& feed) {
  FolderWriter w(folder, true);
  std::vector<MenuLine> lines;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    w.add(e.name, timetablefile(headings[e.pair], e.rows));
    lines.push_back({e.description, e.name, static_cast<char>('a' + i)});
  }
  w.add("menu.dat", menufile(title, lines));
  // A download is kept, with its validators, together with the files: the
  // copy first, so that validators never stand beside an older copy.
  const std::string keep = keptfolder(folder);
  if (w.locked()) cleanleftovers(keep);
  std::optional<FolderWriter> kept;
  if (!feed.tokeep().empty()) {
    kept.emplace(keep, true, false);
    kept->addcopy(keptZip, feed.tokeep());
    kept->add(keptValidators, feed.validators());
    kept->place();
  }
  w.commit();
  if (kept) kept->finish();
  return w.unchanged();
}

}  // namespace quaywise::gtfs
