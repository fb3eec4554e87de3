// Writing the viewer's files safely: whole or not at all.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quaywise::gtfs {

// Writes files into one folder: each under a temporary name, then renamed
// into place in the order given; a failure at any point leaves the folder
// as it was. Names are plain file names, never paths. A file equal to the
// one it would replace is left alone. The one way the import changes a
// folder: the menu's, a timetable's and that of a kept download.
//
// While the writer lives the folder is locked against other imports, and
// SIGINT, SIGTERM and SIGHUP are held: one that arrives before the commit is
// done throws Interrupted at the next step, and the writer puts the folder
// back as the callers unwind (undoing what they undo on a failure); the
// program is then to end by that signal (signalheld, endbysignal). What an
// import killed outright left (its temporary files) is removed by the next.
class FolderWriter {
 public:
  // With create, a missing folder is made (and removed again on failure);
  // without follow, a link in its place is not followed.
  FolderWriter(const std::string& folder, bool create, bool follow = true);
  ~FolderWriter();
  FolderWriter(const FolderWriter&) = delete;
  FolderWriter& operator=(const FolderWriter&) = delete;
  void add(const std::string& name, const std::string& bytes);
  // A copy of the file at path, read as it is written.
  void addcopy(const std::string& name, const std::string& path);
  // Throws FeedError; on failure nothing has changed.
  void commit() {
    place();
    finish();
  }
  // Every file in its place, the old ones kept aside: a failure until
  // finish (or the writer ending before it) still puts them back, so that
  // two folders change together. Throws FeedError.
  void place();
  void finish();
  // After a commit, the files added are another change of the folder, one
  // that a signal no longer interrupts: it is done, then the program ends.

  // Whether the folder's file holds exactly these bytes (a regular file,
  // no link followed).
  bool holds(const std::string& name, const std::string& bytes) const;
  // Throws FeedError where the name is a folder's, which is never replaced.
  void checkreplaceable(const std::string& name) const;
  // At most the first most bytes of a regular file of the folder (a link
  // followed); empty for none.
  std::string head(const std::string& name, std::size_t most) const;
  // After a commit: the files removed, where they are.
  void remove(const std::vector<std::string>& names);
  // The files added that were equal to those in the folder, in order.
  const std::vector<std::string>& unchanged() const { return unchanged_; }
  // Whether the folder is locked: what other imports left in it is then
  // theirs no longer.
  bool locked() const { return locked_; }

 private:
  struct File {
    std::string name;
    std::string temp;
    std::string backup;
    int fd = -1;  // the temporary file, written, until commit syncs it
    bool same = false;
    bool placed = false;
  };
  int create(File& f);
  void syncfiles();
  void lock();
  void clean();
  void step();
  void round();
  void release();
  void undo();
  std::string tempname(const std::string& name);
  std::string folder_;
  int dir_ = -1;
  bool created_ = false;
  bool committed_ = false;
  bool interruptible_ = true;
  std::size_t last_ = 0;  // the last file placed
  bool locked_ = false;
  bool holding_ = false;
  std::vector<File> files_;
  std::vector<std::string> unchanged_;
  int serial_ = 0;
};

// Thrown through the callers of a FolderWriter when a signal came.
struct Interrupted {};

// SIGINT, SIGTERM and SIGHUP caught for the life of this, a run of the
// program, and SIGPIPE ignored: a signal while no FolderWriter lives ends
// the program at once by that signal (what the run made till then has no
// name, or is removed by the next import); while one lives it is held, as
// above.
class RunSignals {
 public:
  RunSignals();
  ~RunSignals();
  RunSignals(const RunSignals&) = delete;
  RunSignals& operator=(const RunSignals&) = delete;
};
// The signal that came while a FolderWriter held them, 0 for none.
int signalheld();
// Ends the program by the signal, with its default action.
[[noreturn]] void endbysignal(int sig);

// Called with a running number at each step of a FolderWriter's changes to
// its folder; nullptr but in tests, which act there (send a signal, wait).
extern void (*writerstep)(int step);

// Whether a name is that of a temporary file a FolderWriter makes.
bool writertemporary(const std::string& name);

// Removes what imports killed outright left in the folder, when there is
// one (no link followed); only while the folder it is in is locked
// against other imports (FolderWriter::locked).
void cleanleftovers(const std::string& folder);

// Throws FeedError as FolderWriter would when the folder cannot be used:
// not there (with create, not even its parent), or not a folder.
void checkfolder(const std::string& folder, bool create);
// The folder and the name of a path given for one file; throws UsageError
// when the path names no file.
std::pair<std::string, std::string> splitpath(const std::string& path);

// Writes one file: a character device, a FIFO or a terminal (also through
// a link) is opened and written directly; a regular file, or a missing one,
// is replaced through a FolderWriter (a link to a regular file is followed
// to it). False when an equal file was left as it was. Throws FeedError.
bool writeone(const std::string& path, const std::string& bytes);

}  // namespace quaywise::gtfs
