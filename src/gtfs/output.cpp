/*
 * Lays rows and menu entries out as fixed-width text with CR LF line ends, and replaces files in a
 * folder with finished ones. A row passes through trainfields and writetrainline, and heading
 * takes its widths from the same column constants so that both stay aligned. FolderWriter works in
 * two steps: add writes the bytes to a temporary file, and commit later renames it into place.
 * files_ records how far each file got, which the destructor's undo reads to put the folder back.
 */
#include "gtfs/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>


namespace quaywise::gtfs {

namespace {

std::string two(int n) {
  char b[4];
  std::snprintf(b, sizeof b, "%02d", n % 100);
  return b;
}

// 'hh:mm' on the 12-hour clock: 12:40 for 00:40 and for 12:40.
std::string clock12(int seconds) {
  // Feed times may run past 24 hours, so the minutes wrap at a day: 90600 seconds are 1510
  // minutes, which become 70 and give 01:10.
  const int minutes = (seconds / 60) % (24 * 60);
  const int h = minutes / 60 % 12;
  return two(h == 0 ? 12 : h) + ":" + two(minutes % 60);
}

std::string pad(std::string s, std::size_t width) {
  if (s.size() > width) s.resize(width);
  s.resize(width, ' ');
  return s;
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

TrainLine trainfields(const Row& row) {
  TrainLine line;
  line.dayMark = row.weekend ? weekendMark : weekdayMark;
  line.hour24 = ShortText(two(row.depart / 3600));
  line.time1 = ShortText(clock12(row.depart));
  line.text1 = ShortText(row.train->text1);
  line.time2 = ShortText(clock12(row.arrive));
  line.text2 = ShortText(row.train->text2);
  return line;
}

std::string trainline(const Row& row) { return writetrainline(trainfields(row)).str(); }

std::string heading(const std::string& from, const std::string& to) {
  // Character k of the heading stands over character k + 3 of a train line.
  const int fromAt = text1Column.start + 1 - 3, arrAt = time2Column.start - 3, toAt = text2Column.start + 1 - 3,
            minsAt = trainLineShown + 3 - 3;
  std::string h = pad("Dep.", static_cast<std::size_t>(fromAt - 1));
  // The name is cut one short of its field, which leaves a blank before "Arr." however long it is.
  h += pad(from.substr(0, static_cast<std::size_t>(arrAt - fromAt - 1)), static_cast<std::size_t>(arrAt - fromAt));
  h += pad("Arr.", static_cast<std::size_t>(toAt - arrAt));
  h += pad(to.substr(0, static_cast<std::size_t>(minsAt - toAt - 1)), static_cast<std::size_t>(minsAt - toAt));
  h += "mins  mins";
  return rtrim(h.substr(0, static_cast<std::size_t>(headingShown)));
}

std::string timetablefile(const std::string& head, const std::vector<Row>& rows) {
  std::string out = head + "\r\n";
  for (const Row& r : rows) out += trainline(r) + "\r\n";
  return out;
}

std::string menufile(const std::string& title, const std::vector<MenuEntry>& entries) {
  const std::string datafile = datafileWord;
  // Two blanks part the columns, so the first is at least 13 wide; a description of 20 characters
  // widens it to 22, and at descriptionFits pad cuts longer ones.
  std::size_t desc = std::string("Description").size() + 2, file = datafile.size() + 2;
  for (const MenuEntry& e : entries) {
    desc = std::max(desc, std::min<std::size_t>(e.description.size() + 2, static_cast<std::size_t>(descriptionFits)));
    file = std::max(file, e.datafile.size() + 2);
  }
  std::string out = title + "\r\n";
  out += pad("Description", desc) + pad(datafile, file) + keyWord + "\r\n";
  for (const MenuEntry& e : entries) out += pad(e.description, desc) + pad(e.datafile, file) + e.key + "\r\n";
  return out;
}

FolderWriter::FolderWriter(const std::string& folder, bool create) : folder_(folder) {
  dir_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_ < 0 && errno == ENOENT && create && ::mkdir(folder.c_str(), 0777) == 0) {
    created_ = true;
    dir_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (dir_ < 0) throw FeedError(folder + ": cannot be opened as a folder (" + std::strerror(errno) + ")");
}

FolderWriter::~FolderWriter() {
  // undo needs the open descriptor, and rmdir removes only an empty folder, so the temporary files
  // must go first.
  undo();
  if (dir_ >= 0) ::close(dir_);
  if (created_) ::rmdir(folder_.c_str());
}

void FolderWriter::add(const std::string& name, const std::string& bytes) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    throw FeedError(name + ": not a plain file name");
  File f;
  f.name = name;
  const std::string stem = "." + name + ".quaywise-gtfs-" + std::to_string(::getpid()) + "-";
  int fd = -1;
  // O_EXCL refuses a name that exists, so a leftover file costs one try and the next serial
  // number; other errors end the loop at once.
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    f.temp = stem + std::to_string(serial_++) + ".tmp";
    fd = ::openat(dir_, f.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw FeedError(folder_ + "/" + name + ": cannot be written (" + std::strerror(errno) + ")");
  // Listed before the bytes are written, so that undo also removes a half-written temporary file.
  files_.push_back(f);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t w = ::write(fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      const int e = errno;
      ::close(fd);
      throw FeedError(folder_ + "/" + name + ": cannot be written (" + std::strerror(e) + ")");
    }
    p += w;
    left -= static_cast<std::size_t>(w);
  }
  // The bytes must reach the disk before commit renames the file, or a crash could leave the final
  // name on incomplete data.
  if (::fsync(fd) != 0 || ::close(fd) != 0)
    throw FeedError(folder_ + "/" + name + ": cannot be written (" + std::strerror(errno) + ")");
}

void FolderWriter::commit() {
  // A throw in this loop leaves earlier files placed until the destructor's undo puts them back.
  for (File& f : files_) {
    struct stat st {};
    f.existed = ::fstatat(dir_, f.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (f.existed && S_ISDIR(st.st_mode))
      throw FeedError(folder_ + "/" + f.name + ": cannot be replaced (it is a folder)");
    if (f.existed) {
      // The old file stays reachable under a second name until the end.
      f.backup = f.temp + ".old";
      // A hard link rather than a rename, so that the name stays present until renameat replaces
      // it in one step.
      if (::linkat(dir_, f.name.c_str(), dir_, f.backup.c_str(), 0) != 0) {
        const int e = errno;
        f.backup.clear();
        throw FeedError(folder_ + "/" + f.name + ": cannot be replaced (" + std::strerror(e) + ")");
      }
    }
    if (::renameat(dir_, f.temp.c_str(), dir_, f.name.c_str()) != 0)
      throw FeedError(folder_ + "/" + f.name + ": cannot be replaced (" + std::strerror(errno) + ")");
    f.placed = true;
  }
  for (File& f : files_)
    if (!f.backup.empty()) ::unlinkat(dir_, f.backup.c_str(), 0);
  ::fsync(dir_);
  // Forgetting the files keeps the destructor from undoing them; clearing created_ keeps a new
  // folder even when no file was added.
  files_.clear();
  created_ = false;
}

void FolderWriter::undo() {
  // Last placed goes back first: if a name was added twice, the second backup holds the first new
  // file, and the first backup holds the old one, which must be restored last.
  for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
    File& f = *it;
    if (f.placed) {
      if (!f.backup.empty()) ::renameat(dir_, f.backup.c_str(), dir_, f.name.c_str());
      else ::unlinkat(dir_, f.name.c_str(), 0);
    } else {
      ::unlinkat(dir_, f.temp.c_str(), 0);
      if (!f.backup.empty()) ::unlinkat(dir_, f.backup.c_str(), 0);
    }
  }
  files_.clear();
}

}  // namespace quaywise::gtfs
