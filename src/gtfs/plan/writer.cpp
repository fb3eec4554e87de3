#include "gtfs/plan/writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "gtfs/read/csv.h"
#include "gtfs/read/message.h"
#include "gtfs/read/usageerror.h"

namespace quaywise::gtfs {

void (*writerstep)(int step) = nullptr;

namespace {

// The signals that end a program from outside, held while a folder changes.
constexpr int heldSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int heldCount = sizeof heldSignals / sizeof heldSignals[0];
volatile std::sig_atomic_t caught = 0;
// The FolderWriters alive: while there is one, a signal is held.
volatile std::sig_atomic_t writing = 0;
int holders = 0;
struct sigaction before[heldCount];
bool replaced[heldCount];
struct sigaction pipeBefore;

extern "C" void catchsignal(int sig) {
  if (writing == 0) {
    // Nothing is being changed, and what the run made has no name: the
    // program ends by the signal as it would have without this handler,
    // once the handler returns.
    for (int i = 0; i < heldCount; ++i)
      if (heldSignals[i] == sig) ::sigaction(sig, &before[i], nullptr);
    ::raise(sig);
    return;
  }
  if (caught == 0) caught = sig;
}

// Catches the held signals, except those ignored already (nohup).
void holdsignals() {
  if (holders++ > 0) return;
  caught = 0;
  writing = 0;
  struct sigaction mine {};
  mine.sa_handler = catchsignal;
  mine.sa_flags = SA_RESTART;
  sigemptyset(&mine.sa_mask);
  for (const int s : heldSignals) sigaddset(&mine.sa_mask, s);
  for (int i = 0; i < heldCount; ++i) {
    replaced[i] = ::sigaction(heldSignals[i], nullptr, &before[i]) == 0 && before[i].sa_handler != SIG_IGN &&
                  ::sigaction(heldSignals[i], &mine, nullptr) == 0;
  }
}

void releasesignals() {
  if (--holders > 0) return;
  for (int i = 0; i < heldCount; ++i)
    if (replaced[i]) ::sigaction(heldSignals[i], &before[i], nullptr);
}

}  // namespace

int signalheld() { return caught; }

RunSignals::RunSignals() {
  holdsignals();
  // A reader of standard error that went away is a failed write.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &pipeBefore);
}

RunSignals::~RunSignals() {
  ::sigaction(SIGPIPE, &pipeBefore, nullptr);
  releasesignals();
}

[[noreturn]] void endbysignal(int sig) {
  holders = 1;
  releasesignals();
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  std::_Exit(128 + sig);
}

namespace {

std::string why(int error) { return std::string(" (") + std::strerror(error) + ")"; }

std::string notopened(const std::string& folder, int error) {
  return folder + ": cannot be opened as a folder" + why(error);
}

// The folder that holds a folder.
std::string parentof(const std::string& folder) {
  const std::size_t end = folder.find_last_not_of('/');
  const std::size_t slash = end == std::string::npos ? std::string::npos : folder.rfind('/', end);
  return slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
}

const std::string tempMark = ".quaywise-gtfs-";

// The longest name the folder takes.
std::size_t namemax(int dir) {
  const long n = ::fpathconf(dir, _PC_NAME_MAX);
  return n > 0 ? static_cast<std::size_t>(n) : NAME_MAX;
}

// At most n bytes of a name, not cutting a UTF-8 sequence.
std::string cut(const std::string& name, std::size_t n) {
  if (name.size() <= n) return name;
  while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n);
}

// Whether the folder's file holds exactly these bytes.
bool holds(int dir, const std::string& name, const std::string& bytes) {
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == bytes.size();
  std::size_t at = 0;
  char buf[1 << 14];
  while (same && at < bytes.size()) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    same = got > 0 && static_cast<std::size_t>(got) <= bytes.size() - at &&
           std::memcmp(buf, bytes.data() + at, static_cast<std::size_t>(got)) == 0;
    if (got > 0) at += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return same;
}

void writeall(int fd, std::string_view bytes, const std::string& name) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t w = ::write(fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) throw FeedError(name + ": cannot be written" + why(w < 0 ? errno : ENOSPC));
    p += w;
    left -= static_cast<std::size_t>(w);
  }
}

// Throws for a name that is not that of a file in the folder.
void plainname(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    throw FeedError(name + ": not a plain file name");
}

// The folder synced: the renames before it survive a crash.
void syncfolder(int dir, const std::string& folder) {
  if (::fsync(dir) != 0 && errno == EIO) throw FeedError(folder + ": cannot be written" + why(EIO));
}

// How long an import waits for another one writing into the same folder.
constexpr int lockWaitSeconds = 30;

}  // namespace

bool writertemporary(const std::string& name) {
  std::string_view s = name;
  if (s.ends_with(".old")) s.remove_suffix(4);
  if (!s.ends_with(".tmp")) return false;
  s.remove_suffix(4);
  auto number = [&s] {
    std::size_t k = 0;
    while (k < s.size() && s[s.size() - 1 - k] >= '0' && s[s.size() - 1 - k] <= '9') ++k;
    s.remove_suffix(k);
    return k > 0;
  };
  if (!number() || !s.ends_with("-")) return false;
  s.remove_suffix(1);
  if (!number() || !s.ends_with(tempMark)) return false;
  s.remove_suffix(tempMark.size());
  return s.size() >= 2 && s[0] == '.';
}

namespace {

// The plain files and links in the folder open as dir whose names are
// those of a FolderWriter's temporary files; an empty list when it cannot
// be read.
std::vector<std::string> leftovers(int dir) {
  std::vector<std::string> found;
  const int fd = ::dup(dir);
  if (fd < 0) return found;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return found;
  }
  while (const struct dirent* e = ::readdir(d))
    if (writertemporary(e->d_name)) found.emplace_back(e->d_name);
  ::closedir(d);
  std::erase_if(found, [dir](const std::string& n) {
    struct stat st {};
    return ::fstatat(dir, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
  });
  return found;
}

// Each file and each step counted across the writers: a kept download's
// folder changes together with the menu's.
int steps = 0;

}  // namespace

void cleanleftovers(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  for (const std::string& n : leftovers(dir)) ::unlinkat(dir, n.c_str(), 0);
  ::close(dir);
}

void checkfolder(const std::string& folder, bool create) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) throw FeedError(notopened(folder, ENOTDIR));
    return;
  }
  const int error = errno;
  if (!create || error != ENOENT) throw FeedError(notopened(folder, error));
  if (::stat(parentof(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw FeedError(notopened(folder, ENOENT));
}

std::pair<std::string, std::string> splitpath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") throw UsageError("-o: " + quoted(path) + " does not name a file");
  return {std::move(folder), std::move(name)};
}

bool writeone(const std::string& path, const std::string& bytes) {
  std::string target = path;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    // A device, a FIFO, a terminal: written as it is, never replaced.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw FeedError(path + ": cannot be written" + why(errno));
    // A FIFO whose reader went away is a failed write, not the end.
    struct sigaction ignore {}, pipe {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &pipe);
    try {
      writeall(fd, bytes, path);
    } catch (...) {
      ::close(fd);
      ::sigaction(SIGPIPE, &pipe, nullptr);
      throw;
    }
    ::sigaction(SIGPIPE, &pipe, nullptr);
    if (::close(fd) != 0) throw FeedError(path + ": cannot be written" + why(errno));
    return true;
  }
  // A link, even to a file not there yet, names the file written; the
  // link stays.
  struct stat link {};
  for (int hops = 0; ::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode); ++hops) {
    if (hops == 40) throw FeedError(path + ": cannot be written" + why(ELOOP));
    std::string to(PATH_MAX, '\0');
    const ssize_t n = ::readlink(target.c_str(), to.data(), to.size());
    if (n < 0 || static_cast<std::size_t>(n) >= to.size()) throw FeedError(path + ": cannot be written" + why(n < 0 ? errno : ENAMETOOLONG));
    to.resize(static_cast<std::size_t>(n));
    target = to.starts_with('/') ? to : splitpath(target).first + "/" + to;
  }
  const auto [folder, name] = splitpath(target);
  FolderWriter w(folder, false);
  w.add(name, bytes);
  w.commit();
  return w.unchanged().empty();
}

FolderWriter::FolderWriter(const std::string& folder, bool create, bool follow) : folder_(folder) {
  // The steps of one import are counted from 0, across its writers.
  if (writing == 0) steps = 0;
  holdsignals();
  writing = writing + 1;
  holding_ = true;
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
  dir_ = ::open(folder.c_str(), flags);
  if (dir_ < 0 && errno == ENOENT && create && ::mkdir(folder.c_str(), 0777) == 0) {
    created_ = true;
    dir_ = ::open(folder.c_str(), flags);
  }
  if (dir_ < 0) {
    const int error = errno;
    release();
    throw FeedError(notopened(folder, error));
  }
  try {
    step();
    lock();
    clean();
  } catch (...) {
    release();
    throw;
  }
}

FolderWriter::~FolderWriter() { release(); }

// Puts back what is not committed, gives the lock and the signals back.
void FolderWriter::release() {
  undo();
  if (dir_ >= 0) ::close(dir_);
  dir_ = -1;
  if (created_) ::rmdir(folder_.c_str());
  created_ = false;
  if (holding_) {
    holding_ = false;
    writing = writing - 1;
    releasesignals();
  }
}

// Waits for another import writing into the folder to end. Where the file
// system has no such locks the folder is used unlocked.
void FolderWriter::lock() {
  const std::time_t until = std::time(nullptr) + lockWaitSeconds;
  while (::flock(dir_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return;
    if (std::time(nullptr) > until)
      throw FeedError(folder_ + ": another import is writing into the folder (waited " + std::to_string(lockWaitSeconds) +
                      " s)");
    const struct timespec pause {0, 20 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
    step();
  }
  locked_ = true;
}

// The temporary files of imports that ended before they could remove them:
// every import holds the lock while it has any, so with the lock held all
// are left over. Only plain files and links go, never a folder.
void FolderWriter::clean() {
  if (!locked_) return;
  for (const std::string& n : leftovers(dir_)) {
    ::unlinkat(dir_, n.c_str(), 0);
    step();
  }
}

// A moment between two changes: a signal caught before it undoes them.
void FolderWriter::step() {
  if (writerstep != nullptr) writerstep(steps++);
  if (caught == 0 || !interruptible_) return;
  throw Interrupted{};
}

// After a commit, the next file added begins another, which a signal no
// longer interrupts.
void FolderWriter::round() {
  if (!committed_) return;
  committed_ = false;
  last_ = 0;
}

bool FolderWriter::holds(const std::string& name, const std::string& bytes) const {
  return gtfs::holds(dir_, name, bytes);
}

void FolderWriter::checkreplaceable(const std::string& name) const {
  struct stat st {};
  if (::fstatat(dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
    throw FeedError(folder_ + "/" + name + ": cannot be replaced (it is a folder)");
}

std::string FolderWriter::head(const std::string& name, std::size_t most) const {
  const int fd = ::openat(dir_, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat st {};
  std::string bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    bytes.resize(most);
    std::size_t at = 0;
    while (at < most) {
      const ssize_t got = ::read(fd, bytes.data() + at, most - at);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      at += static_cast<std::size_t>(got);
    }
    bytes.resize(at);
  }
  ::close(fd);
  return bytes;
}

void FolderWriter::remove(const std::vector<std::string>& names) {
  bool removed = false;
  for (const std::string& n : names) {
    plainname(n);
    removed = ::unlinkat(dir_, n.c_str(), 0) == 0 || removed;
    step();
  }
  if (removed) ::fsync(dir_);
}

// A name of at most the folder's longest: ".NAME.quaywise-gtfs-PID-N.tmp",
// NAME cut short where the backup's ".old" would not fit.
std::string FolderWriter::tempname(const std::string& name) {
  const std::string tail = tempMark + std::to_string(::getpid()) + "-" + std::to_string(serial_++) + ".tmp";
  const std::size_t most = namemax(dir_), fixed = 1 + tail.size() + 4;
  return "." + cut(name, most > fixed + 1 ? most - fixed : 1) + tail;
}

void FolderWriter::add(const std::string& name, const std::string& bytes) {
  plainname(name);
  round();
  const std::string shown = folder_ + "/" + name;
  File f;
  f.name = name;
  if (holds(name, bytes)) {
    f.same = true;
    files_.push_back(f);
    return;
  }
  const int fd = create(f);
  try {
    writeall(fd, bytes, shown);
  } catch (...) {
    ::close(fd);
    throw;
  }
  // Written back from now on; commit waits for it, for all files at once.
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  files_.back().fd = fd;
  step();
}

// The file's temporary file, made and listed; its descriptor.
int FolderWriter::create(File& f) {
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    f.temp = tempname(f.name);
    fd = ::openat(dir_, f.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw FeedError(folder_ + "/" + f.name + ": cannot be written" + why(errno));
  files_.push_back(f);
  return fd;
}

void FolderWriter::addcopy(const std::string& name, const std::string& path) {
  plainname(name);
  round();
  const int from = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) throw FeedError(path + ": cannot be opened" + why(errno));
  File f;
  f.name = name;
  // The file itself, where it is on this file system and may be linked (a
  // file made without a name): no second copy. Synced as a copy would be.
  for (int tries = 0; tries < 100; ++tries) {
    f.temp = tempname(name);
    if (::linkat(AT_FDCWD, path.c_str(), dir_, f.temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      f.fd = from;
      files_.push_back(f);
      step();
      return;
    }
    if (errno != EEXIST) break;
  }
  int fd = -1;
  try {
    fd = create(f);
    const std::string shown = folder_ + "/" + name;
    std::string buf(1 << 16, '\0');
    for (;;) {
      const ssize_t got = ::read(from, buf.data(), buf.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw FeedError(shown + ": cannot be written" + why(errno));
      if (got == 0) break;
      writeall(fd, std::string_view(buf.data(), static_cast<std::size_t>(got)), shown);
    }
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::close(from);
    throw;
  }
  ::close(from);
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  files_.back().fd = fd;
  step();
}

// Every file written is on disk before any is renamed. Synced one after
// the other once all are written, they share the journal's commits.
void FolderWriter::syncfiles() {
  for (File& f : files_) {
    if (f.fd < 0) continue;
    const int fd = f.fd;
    f.fd = -1;
    const bool synced = ::fsync(fd) == 0;
    const int e = errno;
    if (::close(fd) != 0 || !synced) throw FeedError(folder_ + "/" + f.name + ": cannot be written" + why(synced ? errno : e));
  }
}

void FolderWriter::place() {
  syncfiles();
  std::size_t last = files_.size();
  for (std::size_t i = 0; i < files_.size(); ++i)
    if (!files_[i].same) last = i;
  last_ = last;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    File& f = files_[i];
    if (f.same) continue;
    const std::string shown = folder_ + "/" + f.name;
    if (i == last) {
      // Every file before the last is in place for good before it follows.
      syncfolder(dir_, folder_);
      step();
    }
    checkreplaceable(f.name);
    struct stat st {};
    if (::fstatat(dir_, f.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      // The old file stays reachable under a second name until the end.
      f.backup = f.temp + ".old";
      if (::linkat(dir_, f.name.c_str(), dir_, f.backup.c_str(), 0) != 0) {
        const int e = errno;
        f.backup.clear();
        throw FeedError(shown + ": cannot be replaced" + why(e));
      }
      step();
    }
    if (::renameat(dir_, f.temp.c_str(), dir_, f.name.c_str()) != 0)
      throw FeedError(shown + ": cannot be replaced" + why(errno));
    f.placed = true;
    step();
  }
}

void FolderWriter::finish() {
  committed_ = true;
  interruptible_ = false;
  if (last_ < files_.size()) syncfolder(dir_, folder_);
  step();
  bool unlinked = false;
  for (File& f : files_) {
    if (f.same) unchanged_.push_back(f.name);
    if (!f.backup.empty()) {
      ::unlinkat(dir_, f.backup.c_str(), 0);
      unlinked = true;
      step();
    }
  }
  // The old files' names gone for good too, when there were any.
  if (unlinked) ::fsync(dir_);
  if (created_) {
    // The new folder's own entry, in the folder above it.
    const int up = ::open(parentof(folder_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (up >= 0) {
      ::fsync(up);
      ::close(up);
    }
  }
  files_.clear();
  created_ = false;
}

// Back to the folder as it was: the files placed put back in reverse
// order, the temporary ones removed.
void FolderWriter::undo() {
  if (committed_) return;
  for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
    File& f = *it;
    if (f.fd >= 0) ::close(f.fd);
    if (f.same) continue;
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

