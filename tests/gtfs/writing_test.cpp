/*
 * Runs the import in the test's own process and checks what it leaves on disk: files replaced,
 * left alone, written through a link, or put back after a failure. Two hooks look inside a run.
 * The definitions of fsync and renameat log to a journal before making the system call, and
 * writerstep calls act, which raises a signal at a chosen step. The signal and kill tests first
 * count the steps of an undisturbed import, then repeat it in a child process for each step and
 * compare the folder with its old and new states. Both hooks are process globals, so a test clears
 * them after use.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/syscall.h>

#include <climits>
#include <csignal>

#include "gtfs/plan/files.h"
#include "gtfs/plan/writer.h"
#include "gtfs_support.h"

// The import's fsync and renameat calls, as the system sees them: while a
// test keeps a journal, each is written down (by the paths involved) and
// then made.
namespace quaywise::gtfs::testing {
// Null means that nothing is logged. Otherwise it points at a vector owned by the running test,
// which must set it back to null before that vector dies, since both functions below push into it.
std::vector<std::string>* journal = nullptr;
}

namespace {
// Linux shows each open descriptor as a link under /proc/self/fd, and reading it gives a path with
// its links resolved. readlink adds no closing zero, so the string is built from the length n. A
// descriptor that cannot be looked up gives "?".
std::string pathof(int fd) {
  char link[64], path[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : "?";
}
}  // namespace

// With C linkage in the test program, this definition is used instead of the C library's for calls
// linked to the name. It goes to the kernel through syscall, because calling fsync here would call
// itself for ever. The entry is logged before the call, so failed calls are in the journal too.
extern "C" int fsync(int fd) {
  if (quaywise::gtfs::testing::journal != nullptr) quaywise::gtfs::testing::journal->push_back("fsync " + pathof(fd));
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

// Logs "rename OLD NEW", each name joined to the path of its folder's descriptor. The journal's
// reader cuts at the spaces, so the format and the order must stay. renameat2 with flags 0 does
// the same as renameat.
extern "C" int renameat(int from, const char* oldname, int to, const char* newname) {
  if (quaywise::gtfs::testing::journal != nullptr)
    quaywise::gtfs::testing::journal->push_back("rename " + pathof(from) + "/" + oldname + " " + pathof(to) + "/" + newname);
  return static_cast<int>(::syscall(SYS_renameat2, from, oldname, to, newname, 0));
}

namespace quaywise::gtfs::testing {
namespace {

// A snapshot of one level, to be compared as a whole: a leftover or lost entry shows as well as
// changed bytes. A subfolder counts as "(folder)" alone, so changes inside it do not show. The
// iterator throws if dir is missing; contentsof covers that case.
std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::directory_iterator(dir))
    all[e.path().filename().string()] = e.is_regular_file() ? readfile(e.path()) : "(folder)";
  return all;
}

// One pair of stations, so a good import makes two files, menu.dat and quayharb.dat.
Result menu(const std::string& feed, const fs::path& dir) {
  return run({"menu", feed, dir.string(), "--title", "Harbour", "Quayside", "Harbour Point", "--weekday", "2026-12-23",
              "--weekend", "2026-12-26"});
}

TEST(GtfsWriting, ReplacesItsOwnFilesAndKeepsEveryOther) {
  TempDir d;
  const fs::path dir = d.path() / "data";
  writefile(dir / "menu.dat", "old menu\r\n");
  writefile(dir / "quayharb.dat", "old timetable\r\n");
  writefile(dir / "notes.txt", "mine");
  const Result r = menu(writefeed(d, basefeed()), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto after = contents(dir);
  // The two files of the import and notes.txt: a temporary file left behind would make this 4.
  EXPECT_EQ(after.size(), 3u);
  EXPECT_EQ(after.at("notes.txt"), "mine");
  // Nine characters are the title's 7 and the line end's 2.
  EXPECT_EQ(after.at("menu.dat").substr(0, 9), "Harbour\r\n");
  EXPECT_EQ(trainlines(after.at("quayharb.dat")).size(), 1u);
}

TEST(GtfsWriting, AFailedWriteLeavesTheFolderAsItWas) {
  TempDir d;
  const fs::path dir = d.path() / "data";
  writefile(dir / "menu.dat", "old menu\r\n");
  writefile(dir / "notes.txt", "mine");
  // A folder where the timetable must go: it cannot be replaced.
  fs::create_directories(dir / "quayharb.dat");
  // Taken with the blocking folder already in place. The comparison at the end then proves both
  // that menu.dat kept its old bytes and that no temporary file stayed.
  const auto before = contents(dir);
  const Result r = menu(writefeed(d, basefeed()), dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("quayharb.dat: cannot be replaced"), std::string::npos) << r.err;
  EXPECT_EQ(contents(dir), before);
}

TEST(GtfsWriting, AFailureAfterSomeFilesArePlacedPutsTheOldOnesBack) {
  TempDir d;
  Tables t = basefeed();
  // T2 runs the other way, from HP1 at 07:00 to QS1 at 07:20, so that the second pair has a train
  // and needs a file of its own, harbquay.dat.
  t["trips.txt"] += "R1,WK,T2,Back\n";
  t["stop_times.txt"] += "T2,07:00:00,07:00:00,HP1,1\nT2,07:20:00,07:20:00,QS1,2\n";
  const fs::path dir = d.path() / "data";
  writefile(dir / "menu.dat", "old menu\r\n");
  writefile(dir / "quayharb.dat", "old timetable\r\n");
  // The second timetable cannot be placed, after the first one was.
  fs::create_directories(dir / "harbquay.dat");
  const auto before = contents(dir);
  const Result r = run({"menu", writefeed(d, t), dir.string(), "--title", "Harbour", "Quayside", "Harbour Point",
                        "Harbour Point", "Quayside", "--weekday", "2026-12-23", "--weekend", "2026-12-26"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(contents(dir), before);
}

TEST(GtfsWriting, ANewFolderIsMadeAndAFailedImportLeavesNone) {
  TempDir d;
  const fs::path dir = d.path() / "fresh";
  Result r = menu(writefeed(d, basefeed()), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(contents(dir).size(), 2u);
  fs::remove_all(dir);
  // A pair with no train: nothing written, no folder left.
  r = run({"menu", writefeed(d, basefeed()), dir.string(), "--title", "Harbour", "Harbour Point", "Quayside"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(dir));
}

TEST(GtfsWriting, ALinkInTheFolderIsReplacedNotFollowed) {
  TempDir d;
  const fs::path dir = d.path() / "data";
  writefile(d.path() / "elsewhere.dat", "outside\r\n");
  fs::create_directories(dir);
  fs::create_symlink(d.path() / "elsewhere.dat", dir / "quayharb.dat");
  const Result r = menu(writefeed(d, basefeed()), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // A link found inside the output folder is an entry like any other: the new file takes its name
  // and the file it pointed to keeps its bytes. A link given with -o is treated the other way, as
  // a later test shows.
  EXPECT_EQ(readfile(d.path() / "elsewhere.dat"), "outside\r\n");
  EXPECT_FALSE(fs::is_symlink(dir / "quayharb.dat"));
  EXPECT_EQ(trainlines(readfile(dir / "quayharb.dat")).size(), 1u);
}

// What lstat tells of one entry, for checking whether it was replaced or touched. The default
// equality takes in mtime, so it also notices a rewrite with the same bytes; samenode leaves mtime
// out, for targets that are meant to be written into.
struct Node {
  ino_t inode = 0;
  mode_t mode = 0;
  dev_t device = 0;
  std::int64_t mtime = 0;
  bool operator==(const Node&) const = default;
};

// Lets a failed comparison print readable values. The mode is shown in octal, as file modes
// usually are, and std::dec is set again so that mtime and later output stay decimal.
std::ostream& operator<<(std::ostream& o, const Node& n) {
  return o << "inode " << n.inode << ", mode " << std::oct << n.mode << std::dec << ", mtime " << n.mtime;
}

// lstat describes a link itself and not its target, which is how a replaced link is noticed. A
// path that cannot be read gives a Node of zeros, so two missing paths compare equal.
Node node(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return {};
  // st_rdev is the device that a device node stands for, not the disk it lies on. The time is in
  // nanoseconds, so that two writes within one second can be told apart: 5 s and 20 ns give
  // 5000000020.
  return {st.st_ino, st.st_mode, st.st_rdev, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

// The same file, whatever was written into it.
bool samenode(const Node& a, const Node& b) { return a.inode == b.inode && a.mode == b.mode && a.device == b.device; }

// Uses the writer's own test for names, so it follows any change in how temporary files are
// called. A missing folder gives an empty list, where the iterator would throw.
std::vector<std::string> temporaries(const fs::path& dir) {
  std::vector<std::string> found;
  if (!fs::exists(dir)) return found;
  for (const auto& e : fs::directory_iterator(dir))
    if (writertemporary(e.path().filename().string())) found.push_back(e.path().filename().string());
  return found;
}

const std::vector<std::string> days{"--weekday", "2026-12-23", "--weekend", "2026-12-26"};

Result timetableto(const std::string& feed, const std::string& target) {
  std::vector<std::string> a{"timetable", feed, "Quayside", "Harbour Point", "-o", target};
  a.insert(a.end(), days.begin(), days.end());
  return run(a);
}

TEST(GtfsWriting, ATargetThatIsNoRegularFileIsWrittenIntoNeverReplaced) {
  TempDir d;
  const std::string feed = writefeed(d, basefeed());
  // The same timetable written to a plain file gives the bytes that the FIFO's reader must
  // receive. If that run fails, want stays empty and the test stops here.
  const std::string want = timetableto(feed, d / "plain.dat").status == 0 ? readfile(d.path() / "plain.dat") : "";
  ASSERT_FALSE(want.empty());
  const fs::path fifo = d.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/null", d.path() / "null");
  fs::create_symlink("/dev/full", d.path() / "full");
  // The system's own nodes come last, once the same through links in the
  // test's folder held: a writer that replaced them would break the machine.
  const struct {
    std::string target;
    int status;
    std::string says;
  } cases[] = {
      {fifo.string(), 0, ""},
      {d / "null", 0, ""},
      {d / "full", 1, d / "full: cannot be written (No space left on device)"},
      {"/dev/null", 0, ""},
      {"/dev/full", 1, "/dev/full: cannot be written (No space left on device)"},
  };
  for (const auto& c : cases) {
    // Stops at the first row under /dev once any earlier check has failed, including the EXPECT
    // checks that let the loop go on.
    if (c.target.starts_with("/dev/")) {
      ASSERT_FALSE(::testing::Test::HasFailure()) << "not tried on " << c.target;
    }
    // Two nodes are kept: the name as given, which may be a link, and what it finally leads to.
    // For d / "null" these are the link and /dev/null, and neither may be replaced. For a target
    // that is no link the two are the same.
    const Node link = node(c.target), before = node(fs::canonical(c.target));
    // A FIFO's reader, as a shell's >(...) gives one; a timetable fits
    // the FIFO's buffer.
    const int reader = c.target == fifo.string() ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    // The reader must be open by now, because opening a FIFO for writing waits for one. The bytes
    // stay in the pipe until the run returns, and the loop below then reads them up to the end
    // left by the closed writer.
    const Result r = timetableto(feed, c.target);
    std::string read;
    char buf[4096];
    ssize_t got;
    while (reader >= 0 && (got = ::read(reader, buf, sizeof buf)) > 0) read.append(buf, static_cast<std::size_t>(got));
    if (reader >= 0) ::close(reader);
    EXPECT_EQ(r.status, c.status) << c.target << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.target << ": " << r.err;
    EXPECT_TRUE(samenode(node(c.target), link)) << c.target << " was replaced";
    EXPECT_TRUE(samenode(node(fs::canonical(c.target)), before)) << c.target << " was replaced";
    // The temporary files are looked for beside the target as given, which for the last two rows
    // is /dev itself.
    EXPECT_EQ(temporaries(fs::path(c.target).parent_path()), std::vector<std::string>{}) << c.target;
    if (c.target == fifo.string()) {
      EXPECT_EQ(read, want);
    }
  }
}

TEST(GtfsWriting, ALinkGivenAsTheFileWritesTheFileItNames) {
  TempDir d;
  const std::string feed = writefeed(d, basefeed());
  writefile(d.path() / "real" / "harbour.dat", "old\r\n");
  fs::create_directories(d.path() / "links");
  fs::create_symlink(d.path() / "real" / "harbour.dat", d.path() / "links" / "harbour.dat");
  const Result r = timetableto(feed, d / "links/harbour.dat");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(d.path() / "links" / "harbour.dat"));
  EXPECT_EQ(trainlines(readfile(d.path() / "real" / "harbour.dat")).size(), 1u);
  EXPECT_EQ(temporaries(d.path() / "real"), std::vector<std::string>{});
  // A link to a file not there yet, through a relative link: that file is
  // written, the links stay.
  fs::create_symlink("../real/new.dat", d.path() / "links" / "new.dat");
  // A relative link is resolved from the folder it lies in: links/newer.dat leads to
  // links/new.dat, and that to links/../real/new.dat, which is real/new.dat.
  fs::create_symlink("new.dat", d.path() / "links" / "newer.dat");
  const Result dangling = timetableto(feed, d / "links/newer.dat");
  ASSERT_EQ(dangling.status, 0) << dangling.err;
  // read_symlink returns the text stored in the link, so these two lines show that neither link of
  // the chain was replaced or rewritten.
  EXPECT_EQ(fs::read_symlink(d.path() / "links" / "newer.dat"), "new.dat");
  EXPECT_EQ(fs::read_symlink(d.path() / "links" / "new.dat"), "../real/new.dat");
  EXPECT_EQ(trainlines(readfile(d.path() / "real" / "new.dat")).size(), 1u);
  // A loop of links is refused, and they stay.
  fs::create_symlink("loop2.dat", d.path() / "links" / "loop1.dat");
  fs::create_symlink("loop1.dat", d.path() / "links" / "loop2.dat");
  const Result loop = timetableto(feed, d / "links/loop1.dat");
  EXPECT_EQ(loop.status, 1);
  EXPECT_NE(loop.err.find("links/loop1.dat: cannot be written"), std::string::npos) << loop.err;
  EXPECT_TRUE(fs::is_symlink(d.path() / "links" / "loop1.dat"));
}

TEST(GtfsWriting, FileNamesAsLongAsTheFileSystemTakes) {
  TempDir d;
  const std::string feed = writefeed(d, basefeed());
  const std::string u = "\xC3\xBC";  // ü, two bytes
  // The usual limit is 255 bytes, not letters. The first three names are exactly that long: 255,
  // 253 + 2 and 200 + 2 + 53. A temporary name that added its own marks to the whole of such a
  // name would not fit, and the two-byte letter stands at different places to try any shortening.
  const struct {
    std::string name;
    int status;
  } cases[] = {
      {std::string(255, 'a'), 0},
      {std::string(253, 'b') + u, 0},
      {std::string(200, 'c') + u + std::string(53, 'c'), 0},
      {u + std::string(252, 'd') + ".dat", 1},  // 258 bytes
  };
  for (const auto& c : cases) {
    const Result r = timetableto(feed, d / c.name);
    EXPECT_EQ(r.status, c.status) << c.name.size() << " bytes: " << r.err;
    if (c.status == 0) {
      EXPECT_EQ(trainlines(readfile(d.path() / c.name)).size(), 1u) << c.name.size();
    } else {
      EXPECT_NE(r.err.find("File name too long"), std::string::npos) << r.err;
    }
    EXPECT_EQ(temporaries(d.path()), std::vector<std::string>{});
  }
}

// The base feed with a train back, T2, so that both directions have a timetable and an import
// makes three files: menu.dat, quayharb.dat and harbquay.dat.
Tables twopairs() {
  Tables t = basefeed();
  t["trips.txt"] += "R1,WE,T2,Back\n";
  t["stop_times.txt"] += "T2,07:00:00,07:00:00,HP1,1\nT2,07:20:00,07:20:00,QS1,2\n";
  return t;
}

// The stations are read in pairs, from and to, so their order decides which file belongs to which
// direction. The title goes into menu.dat, and another title is enough to tell two imports apart.
std::vector<std::string> menuargs(const std::string& feed, const fs::path& dir, const std::string& title = "Harbour") {
  std::vector<std::string> a{"menu", feed, dir.string(), "--title", title, "Quayside", "Harbour Point", "Harbour Point",
                             "Quayside"};
  a.insert(a.end(), days.begin(), days.end());
  return a;
}

TEST(GtfsWriting, FilesEqualToTheOnesInTheFolderAreLeftAlone) {
  TempDir d;
  Tables t = twopairs();
  const fs::path dir = d.path() / "data";
  Result r = run(menuargs(writefeed(d, t), dir));
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, Node> before;
  for (const char* n : {"menu.dat", "quayharb.dat", "harbquay.dat"}) before[n] = node(dir / n);
  // Making, renaming or removing an entry changes a folder's mtime. An equal Node for the folder
  // therefore shows that not even a temporary file came and went.
  const Node folder = node(dir);

  r = run(menuargs(writefeed(d, t), dir));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(dir.string() + "/menu.dat and 2 timetables are unchanged: nothing written\n"), std::string::npos)
      << r.err;
  for (const auto& [n, was] : before) EXPECT_EQ(node(dir / n), was) << n;
  EXPECT_EQ(node(dir), folder);

  // One timetable changes: it alone is written.
  t["trips.txt"] += "R1,WE,T3,Later\n";
  // T3 adds a second train from Harbour Point to Quayside. The other direction and the menu keep
  // their bytes, so one file of three is due for writing.
  t["stop_times.txt"] += "T3,09:00:00,09:00:00,HP1,1\nT3,09:20:00,09:20:00,QS1,2\n";
  r = run(menuargs(writefeed(d, t, "feed2"), dir));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("wrote 1 of the 3 files, " + dir.string() +
                       "/menu.dat and 2 timetables (2 unchanged, left as they were: quayharb.dat, menu.dat)\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(node(dir / "menu.dat"), before["menu.dat"]);
  EXPECT_EQ(node(dir / "quayharb.dat"), before["quayharb.dat"]);
  // A file renamed into place brings its own inode, whereas writing into the old file would have
  // kept the number.
  EXPECT_NE(node(dir / "harbquay.dat").inode, before["harbquay.dat"].inode);
  EXPECT_EQ(trainlines(readfile(dir / "harbquay.dat")).size(), 2u);

  // The same for a single timetable file.
  const std::string feed = writefeed(d, basefeed(), "feed3");
  ASSERT_EQ(timetableto(feed, d / "one.dat").status, 0);
  const Node one = node(d.path() / "one.dat");
  r = timetableto(feed, d / "one.dat");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(d / "one.dat" + " is unchanged: nothing written\n"), std::string::npos) << r.err;
  EXPECT_EQ(node(d.path() / "one.dat"), one);
}

TEST(GtfsWriting, EveryFileIsOnDiskBeforeTheMenuNamesIt) {
  TempDir d;
  const fs::path dir = d.path() / "data";
  writefile(dir / "menu.dat", "old menu\r\n");
  writefile(dir / "quayharb.dat", "old timetable\r\n");
  std::vector<std::string> calls;
  journal = &calls;
  const Result r = run(menuargs(writefeed(d, twopairs()), dir));
  // Cleared straight after the run and before the first ASSERT, which could leave the test with
  // journal still pointing at the local vector.
  journal = nullptr;
  ASSERT_EQ(r.status, 0) << r.err;
  // pathof reports paths with links resolved, so the folder must be made canonical to match the
  // journal's entries.
  const std::string folder = fs::canonical(dir).string();
  std::string all;
  for (const std::string& c : calls) all += c + "\n";
  // The renames into place, menu.dat last; each file synced before it is
  // renamed, the folder after the timetables' renames and before menu.dat's.
  std::vector<std::size_t> renames;
  for (std::size_t i = 0; i < calls.size(); ++i)
    if (calls[i].starts_with("rename ")) renames.push_back(i);
  ASSERT_EQ(renames.size(), 3u) << all;
  for (std::size_t k = 0; k < renames.size(); ++k) {
    const std::string& c = calls[renames[k]];
    // "rename " has 7 characters, and the old path ends at the next space. From "rename /t/.a
    // /t/b" this takes "/t/.a", the path that an earlier fsync entry must name.
    const std::string temp = c.substr(7, c.find(' ', 7) - 7);
    EXPECT_EQ(c.ends_with("/menu.dat"), k == 2) << all;
    // The search ends at the rename itself, so a sync that came later does not count.
    EXPECT_NE(std::find(calls.begin(), calls.begin() + static_cast<long>(renames[k]), "fsync " + temp),
              calls.begin() + static_cast<long>(renames[k]))
        << temp << " renamed before it was synced:\n" << all;
  }
  // renames[1] is the last timetable's rename and renames[2] the menu's. A folder's sync makes the
  // renames in it lasting, so one between the two means that a crash cannot keep the new menu and
  // lose a timetable it names.
  EXPECT_NE(std::find(calls.begin() + static_cast<long>(renames[1]), calls.begin() + static_cast<long>(renames[2]),
                      "fsync " + folder),
            calls.begin() + static_cast<long>(renames[2]))
      << "the folder is not synced before menu.dat is renamed:\n" << all;
  EXPECT_NE(std::find(calls.begin() + static_cast<long>(renames[2]), calls.end(), "fsync " + folder), calls.end())
      << "the folder is not synced after menu.dat is renamed:\n" << all;
}

// The step of the folder's changes at which a test acts, and how.
int actAt = -1;
int actSignal = 0;
int stepsSeen = 0;
// Called by the writer at each step through writerstep. Steps count from 0, so the last one plus 1
// is their number: a last step of 7 gives 8. With actAt at -1 no step matches, and the run is
// merely counted.
void act(int step) {
  stepsSeen = step + 1;
  if (step == actAt) ::raise(actSignal);
}

// What the folder holds before an import: made from the files of a fresh
// import of the same feed, in reference.
struct Start {
  // Goes into failure messages, but is also compared with "no folder yet" in the kill test, so
  // that text must stay the same in both places.
  const char* what;
  std::function<void(const fs::path& dir, const fs::path& reference)> make;
};

// The test of a killed import's leftovers takes starts[0] by its index, so the first entry must
// stay one that has old files to replace.
const Start starts[] = {
    {"old files in the folder",
     [](const fs::path& dir, const fs::path&) {
       writefile(dir / "menu.dat", "old menu\r\n");
       writefile(dir / "quayharb.dat", "old timetable\r\n");
       writefile(dir / "harbquay.dat", "old timetable too\r\n");
       writefile(dir / "notes.txt", "mine");
     }},
    {"no folder yet", [](const fs::path&, const fs::path&) {}},
    {"an import of other trains, both files named by its menu",
     [](const fs::path& dir, const fs::path& reference) { fs::copy(reference.parent_path() / "older", dir); }},
    {"one file as it will be",
     [](const fs::path& dir, const fs::path& reference) {
       // quayharb.dat already has its final bytes and can be left alone, while the menu and the
       // other timetable still change. This tries a mix of kept and written files.
       writefile(dir / "menu.dat", "old menu\r\n");
       writefile(dir / "quayharb.dat", readfile(reference / "quayharb.dat"));
     }},
};

// Gives a missing folder an entry of its own, so that it differs from an empty folder, whose map
// has no entries.
std::map<std::string, std::string> contentsof(const fs::path& dir) {
  return fs::exists(dir) ? contents(dir) : std::map<std::string, std::string>{{"(no folder)", ""}};
}

// An import from each start: the folder before it, after it left alone,
// and the number of steps it takes.
struct Expected {
  std::map<std::string, std::string> old, fresh;
  int steps = 0;
};

// Keeps two finished imports for the starts to copy from, reference and older, and one working
// folder, data, that prepare builds anew. All lie in d_, so they go when the object does.
class Imports {
 public:
  Imports() : feed_(writefeed(d_, twopairs())) {
    EXPECT_EQ(run(menuargs(feed_, d_.path() / "reference")).status, 0);
    Tables older = twopairs();
    // Each text replaced has 17 characters, 8 + 1 + 8. Both trains now arrive five minutes later
    // and the title differs too, so all three files differ from the reference. If the text were
    // not in the feed, find would give npos and replace would throw.
    older["stop_times.txt"] = older["stop_times.txt"].replace(older["stop_times.txt"].find("07:20:00,07:20:00"), 17,
                                                              "07:25:00,07:25:00");
    older["stop_times.txt"] = older["stop_times.txt"].replace(older["stop_times.txt"].find("06:20:00,06:20:00"), 17,
                                                              "06:25:00,06:25:00");
    EXPECT_EQ(run(menuargs(writefeed(d_, older, "older-feed"), d_.path() / "older", "Older")).status, 0);
  }
  const std::string& feed() const { return feed_; }
  // Wipes and rebuilds the same folder at each call, so whatever is to be kept from the last run
  // must be read before calling it again.
  fs::path prepare(const Start& s) const {
    const fs::path dir = d_.path() / "data";
    fs::remove_all(dir);
    s.make(dir, d_.path() / "reference");
    return dir;
  }
  // Runs one import undisturbed to learn the state before, the state after and the number of
  // steps. It must use the same feed and arguments as the later runs, or their step numbers would
  // not match.
  Expected expect(const Start& s) const {
    Expected e;
    const fs::path dir = prepare(s);
    e.old = contentsof(dir);
    actAt = -1;
    stepsSeen = 0;
    writerstep = act;
    const Result r = run(menuargs(feed_, dir));
    writerstep = nullptr;
    EXPECT_EQ(r.status, 0) << r.err;
    e.fresh = contentsof(dir);
    e.steps = stepsSeen;
    return e;
  }

 private:
  // Members are made in the order of their declaration, and feed_ is written into d_, so d_ must
  // stay first.
  TempDir d_;
  std::string feed_;
};

TEST(GtfsWriting, ASignalWhileTheFolderChangesLeavesItWhollyOldOrWhollyNew) {
  const Imports imports;
  const std::string& feed = imports.feed();
  for (const Start& s : starts) {
    const Expected e = imports.expect(s);
    // Guards the loops below: with no steps counted they would run no child and check nothing.
    ASSERT_GT(e.steps, 5) << s.what;
    ASSERT_NE(e.old, e.fresh) << s.what;
    int olds = 0, news = 0;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
      for (int step = 0; step < e.steps; ++step) {
        const fs::path dir = imports.prepare(s);
        // The block runs in a child process, so its signal handlers and hook settings do not reach
        // this one, while its changes to the folder do. If the signal does not end the child, it
        // gets to _Exit(0) and the check fails.
        EXPECT_EXIT(
            {
              // As a program started from a terminal has them.
              for (const int k : {SIGINT, SIGTERM, SIGHUP}) std::signal(k, SIG_DFL);
              actAt = step;
              actSignal = sig;
              writerstep = act;
              run(menuargs(feed, dir));
              std::_Exit(0);
            },
            ::testing::KilledBySignal(sig), "")
            << s.what << ", signal " << sig << " at step " << step;
        const auto now = contentsof(dir);
        EXPECT_TRUE(now == e.old || now == e.fresh) << s.what << ", signal " << sig << " at step " << step;
        (now == e.old ? olds : news) += 1;
        // These signals can be caught, so even an interrupted import must clear up after itself.
        // The SIGKILL test below cannot ask for that.
        EXPECT_EQ(temporaries(dir), std::vector<std::string>{}) << s.what << ", step " << step;
      }
    }
    // The signals came both before and after the point of no return.
    EXPECT_GT(olds, 0) << s.what;
    EXPECT_GT(news, 0) << s.what;
  }
}

// What a viewer of the folder would show: each entry of menu.dat (read in
// its columns, as the viewer reads them) with the bytes of the file it
// names; the title first.
std::vector<std::string> shown(const fs::path& dir) {
  const std::string menu = readfile(dir / "menu.dat");
  std::vector<std::string> lines;
  // The next line starts two characters after the found line end, past both "\r" and "\n". Text
  // after the last line end is dropped.
  for (std::size_t at = 0, end; (end = menu.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(menu.substr(at, end - at));
  if (lines.size() < 2) return lines;
  // The second line holds the column headings, and the places of "Datafile" and "Key" in it give
  // the range where each entry below has its file name.
  const std::size_t file = lines[1].find("Datafile"), key = lines[1].find("Key");
  std::vector<std::string> all{lines[0]};
  for (std::size_t i = 2; i < lines.size(); ++i) {
    std::string name = lines[i].substr(file, key - file);
    // Cuts the blanks that fill the column. For a name of blanks alone find_last_not_of gives
    // npos, which plus 1 wraps to 0, so the whole text is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    // The file's name is left out and its bytes put in, so two menus that reach the same
    // timetables under different names compare equal. A missing file does show its name, and so
    // differs from a readable one.
    all.push_back(lines[i].substr(0, file) + "|" + lines[i].substr(key) + "|" +
                  (fs::is_regular_file(dir / name) ? readfile(dir / name) : "(missing " + name + ")"));
  }
  return all;
}

TEST(GtfsWriting, AKillAtAnyStepLeavesWhatTheMenuNamesWhollyOldOrWhollyNew) {
  const Imports imports;
  for (const Start& s : starts) {
    const Expected e = imports.expect(s);
    const fs::path fresh = imports.prepare(s);
    const std::vector<std::string> before = shown(fresh);
    // Imports into the prepared folder in place, to learn what a viewer shows once the import is
    // complete.
    ASSERT_EQ(run(menuargs(imports.feed(), fresh)).status, 0);
    const std::vector<std::string> after = shown(fresh);
    int olds = 0, news = 0;
    for (int step = 0; step < e.steps; ++step) {
      const fs::path dir = imports.prepare(s);
      EXPECT_EXIT(
          {
            actAt = step;
            actSignal = SIGKILL;
            writerstep = act;
            run(menuargs(imports.feed(), dir));
            std::_Exit(0);
          },
          ::testing::KilledBySignal(SIGKILL), "");
      const std::vector<std::string> now = shown(dir);
      // Compares what the menu leads to and not the folder's whole contents, because a killed
      // process cannot remove its temporary files.
      EXPECT_TRUE(now == before || now == after) << s.what << ", killed at step " << step;
      (now == before ? olds : news) += 1;
      // No name that is not a timetable's: the passenger sees "File:NAME".
      for (const auto& [name, bytes] : contentsof(dir)) {
        if (name != "menu.dat" && name.front() != '.' && name != "notes.txt" && name != "(no folder)") {
          EXPECT_TRUE(name.ends_with(".dat") && name.size() <= 14) << name;
        }
      }
      // The next import ends with the files under their own names alone.
      ASSERT_EQ(run(menuargs(imports.feed(), dir)).status, 0);
      auto next = contentsof(dir);
      // This entry may remain beside the files and is not part of the undisturbed result, so it is
      // taken out before comparing.
      next.erase(".quaywise-gtfs");
      EXPECT_EQ(next, e.fresh) << s.what << ", killed at step " << step;
    }
    if (s.what != std::string("no folder yet")) {
      EXPECT_GT(olds, 0) << s.what;
    }
    EXPECT_GT(news, 0) << s.what;
  }
}

TEST(GtfsWriting, WhatAKilledImportLeftTheNextOneRemoves) {
  const Imports imports;
  const std::string& feed = imports.feed();
  const Expected e = imports.expect(starts[0]);
  int left = 0;
  for (int step = 0; step < e.steps; ++step) {
    const fs::path dir = imports.prepare(starts[0]);
    // Files of others that only look alike, and the import's own keep.
    writefile(dir / ".notes.tmp", "mine");
    // contents shows a subfolder as "(folder)" alone, so the kept file inside is read by itself
    // further down.
    writefile(dir / ".quaywise-gtfs" / "feed.zip", "kept download");
    writefile(dir / ".quaywise-gtfs.tmp", "not a temporary name");
    // This name does fit the writer's pattern, but it belongs to a folder, and the next import
    // must leave it there.
    fs::create_directories(dir / ".x.quaywise-gtfs-1-1.tmp");
    EXPECT_EXIT(
        {
          actAt = step;
          actSignal = SIGKILL;
          writerstep = act;
          run(menuargs(feed, dir));
          std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    if (!temporaries(dir).empty()) ++left;
    const Result r = run(menuargs(feed, dir));
    ASSERT_EQ(r.status, 0) << r.err;
    auto now = contents(dir);
    EXPECT_EQ(now.at(".notes.tmp"), "mine");
    EXPECT_EQ(readfile(dir / ".quaywise-gtfs" / "feed.zip"), "kept download");
    EXPECT_EQ(now.at(".quaywise-gtfs.tmp"), "not a temporary name");
    EXPECT_TRUE(fs::is_directory(dir / ".x.quaywise-gtfs-1-1.tmp"));
    // The planted entries were not there when e.fresh was taken. With them removed, the rest must
    // equal it exactly, so any temporary file still there fails the comparison.
    for (const char* n : {".notes.tmp", ".quaywise-gtfs", ".quaywise-gtfs.tmp", ".x.quaywise-gtfs-1-1.tmp"}) now.erase(n);
    EXPECT_EQ(now, e.fresh) << "killed at step " << step;
  }
  EXPECT_GT(left, 0) << "no kill left a temporary file";
}

TEST(GtfsWriting, AnImportWaitsForAnotherWritingIntoTheSameFolder) {
  TempDir d;
  const std::string feed = writefeed(d, twopairs());
  const fs::path dir = d.path() / "data";
  const fs::path alone = d.path() / "alone";
  // An import of the same feed with the title "Second" into a folder of its own, to show what the
  // shared folder must hold in the end.
  ASSERT_EQ(run(menuargs(feed, alone, "Second")).status, 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The first import stops for a while once its first file is written.
    static int signalfd;
    // The hook's lambda captures nothing, so it reaches the pipe through a static variable.
    signalfd = ready[1];
    writerstep = [](int step) {
      if (step != 2) return;
      (void)!::write(signalfd, "x", 1);
      ::usleep(300 * 1000);
    };
    // _Exit ends the child without running destructors, so it does not delete the TempDir that the
    // parent is still using.
    std::_Exit(run(menuargs(feed, dir, "First")).status);
  }
  ::close(ready[1]);
  char c;
  // Waits until the child is in the midst of its changes, so the second import really starts
  // during the first. The parent has closed its own writing end, so a child that dies early gives
  // 0 here and not an endless wait.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  const Result r = run(menuargs(feed, dir, "Second"));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(r.status, 0) << r.err;
  // The second import came last, whole.
  EXPECT_EQ(contents(dir), contents(alone));
}

// The names a writer gives its temporary files, in the menu's folder and
// in that of a kept download alike; nothing else is taken for one.
TEST(GtfsWriterNames, OnlyTheWritersOwnTemporaryNamesAreLeftovers) {
  // A name of the writer's has a dot, a file name, ".quaywise-gtfs-", two numbers joined by a dash
  // and ".tmp", with ".old" allowed after it. Each row marked false breaks one part: no file name,
  // no leading dot, a letter in a number, a number missing, or another ending.
  const struct {
    const char* name;
    bool ours;
  } cases[] = {
      {".menu.dat.quaywise-gtfs-12-0.tmp", true},   {".feed.zip.quaywise-gtfs-123-4.tmp.old", true},
      {".x.quaywise-gtfs-1-1.tmp", true},           {".quaywise-gtfs-1-1.tmp", false},
      {"x.quaywise-gtfs-1-1.tmp", false},           {".x.quaywise-gtfs-1a-1.tmp", false},
      {".x.quaywise-gtfs-1-.tmp", false},           {".x.quaywise-gtfs--1.tmp", false},
      {".x.quaywise-gtfs-1-1.tmp.bak", false},      {".x.quaywise-gtfs-1-1.old", false},
      {".feed.zip.123.tmp", false},                 {"menu.dat", false},
  };
  for (const auto& c : cases) EXPECT_EQ(writertemporary(c.name), c.ours) << c.name;
}

}  // namespace
}  // namespace quaywise::gtfs::testing
