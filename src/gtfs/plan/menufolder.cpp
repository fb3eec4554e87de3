#include "gtfs/plan/menufolder.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <set>

#include "gtfs/plan/files.h"
#include "gtfs/plan/writer.h"
#include "gtfs/read/error.h"
#include "gtfs/read/feed.h"

namespace quaywise::gtfs {

namespace {

// What of a menu the viewer reads: 14 lines of at most 80 bytes.
constexpr std::size_t menuRead = 4096;

// Whether a menu may name the file: anywhere in it.
bool names(const std::string& menu, const std::string& file) { return menu.find(file) != std::string::npos; }

// Another name of an entry's file, as the plan names a pair's second and
// later ones: "quayharb.dat", k 2: "quayharb2.dat".
std::string alternate(const std::string& name, int k) {
  std::string base = name.ends_with(".dat") ? name.substr(0, name.size() - 4) : name;
  const std::size_t letter = base.find_last_not_of("0123456789");
  if (letter != std::string::npos) base.erase(letter + 1);
  return base + std::to_string(k) + ".dat";
}

std::string menuof(const std::string& title, const std::vector<Entry>& entries, const std::vector<std::string>& files) {
  std::vector<MenuLine> lines;
  for (std::size_t i = 0; i < entries.size(); ++i)
    lines.push_back({entries[i].description, files[i], static_cast<char>('a' + i)});
  return menufile(title, lines);
}

// The largest number tried for another name.
constexpr int alternates = 1000;

}  // namespace

MenuWritten writemenu(const std::string& folder, const std::string& title, const std::vector<std::string>& headings,
                      const std::vector<Entry>& entries, const LocalFeed& feed) {
  MenuWritten done;
  FolderWriter w(folder, true);
  const std::string old = w.head("menu.dat", menuRead);
  std::set<std::string> taken{"menu.dat"};
  std::vector<std::string> bytes, own, first;
  for (const Entry& e : entries) {
    taken.insert(e.name);
    own.push_back(e.name);
    bytes.push_back(timetablefile(headings[e.pair], e.rows));
  }
  first = own;
  // The changes a viewer of the folder could see: files the menu there
  // names and that change, and the menu itself. One is made at once; more
  // take two rounds.
  std::vector<bool> seen(entries.size());
  std::size_t visible = w.holds("menu.dat", menuof(title, entries, own)) ? 0 : 1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    w.checkreplaceable(own[i]);
    seen[i] = names(old, own[i]) && !w.holds(own[i], bytes[i]);
    if (seen[i]) ++visible;
  }
  bool twice = false;
  for (std::size_t i = 0; i < entries.size() && visible > 1; ++i) {
    if (!seen[i]) continue;
    int k = 2;
    // A file of that name that the menu does not name (left by an import
    // killed) is no one's to see: it is written over, then removed.
    while (k < alternates && (taken.count(alternate(own[i], k)) != 0 || names(old, alternate(own[i], k))))
      ++k;
    if (k == alternates) throw FeedError(folder + "/" + own[i] + ": no other name is free to write it under first");
    first[i] = alternate(own[i], k);
    taken.insert(first[i]);
    twice = true;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) w.add(first[i], bytes[i]);
  w.add("menu.dat", menuof(title, entries, first));
  // A download is kept, with its validators, together with the files: the
  // copy first, so that validators never stand beside an older copy.
  const std::string keep = keptfolder(folder);
  if (w.locked()) cleanleftovers(keep);
  std::optional<FolderWriter> kept;
  if (!feed.tokeep().empty()) {
    struct stat st {};
    if (::lstat(keep.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      done.warnings.push_back(keep + ": it is " + kindof(st.st_mode) + ", not a folder: the download is not kept");
    } else {
      try {
        kept.emplace(keep, true, false);
        kept->addcopy(keptZip, feed.tokeep());
        kept->add(keptValidators, feed.validators());
        kept->place();
      } catch (const FeedError& x) {
        kept.reset();
        done.warnings.push_back(std::string(x.what()) + ": the download is not kept");
      }
    }
  }
  w.commit();
  if (kept) kept->finish();
  done.unchanged = w.unchanged();
  done.names = first;
  if (twice) {
    // The new menu is in place: the files under their own names now,
    // named by a menu again.
    try {
      for (std::size_t i = 0; i < entries.size(); ++i)
        if (first[i] != own[i]) w.add(own[i], bytes[i]);
      w.add("menu.dat", menuof(title, entries, own));
      w.commit();
      done.names = own;
    } catch (const FeedError& x) {
      done.warnings.push_back(std::string(x.what()) + ": the menu names the new timetables under other names");
    }
  }
  // Other names of the files that the menu does not name and that hold what
  // their own name does: this import's, or those of one killed.
  const std::set<std::string> named(done.names.begin(), done.names.end());
  std::vector<std::string> others;
  for (std::size_t i = 0; i < entries.size(); ++i)
    for (int k = 2; k < 2 * menuRows + 3; ++k) {
      const std::string n = alternate(own[i], k);
      if (named.count(n) == 0 && taken.count(n) == 0 && w.holds(n, bytes[i])) others.push_back(n);
    }
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (first[i] != own[i] && named.count(first[i]) == 0 && std::find(others.begin(), others.end(), first[i]) == others.end())
      others.push_back(first[i]);
  w.remove(others);
  return done;
}

}  // namespace quaywise::gtfs
