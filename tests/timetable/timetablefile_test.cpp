/*
 * Checks reading timetable files from disk in two ways. The viewer's reading draws its progress on
 * the console and fills the shared timetable data, which the fixture exposes together with the
 * screen; a file that cannot be opened is followed through the whole program to its error screen.
 * The board's reading works on plain rows and a count, which must survive a failure, and a file
 * stamp tells whether the file was replaced. Files are written to a temporary folder by each test.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "console/console.h"
#include "support/fixtures.h"
#include "support/scripted_host.h"
#include "timetable/timetable.h"

namespace quaywise {
namespace {

using testing::crlf;
using testing::Frame;
using testing::ProgramRun;
using testing::TempDir;

// Reads a timetable file as the menu hands it on; the screen as the
// reading left it.
class Reading : public ::testing::Test {
 protected:
  TempDir dir;
  ProgramRun run;
  // These references point into run, so run must stay declared before them.
  Console& console = run.console();
  TimetableData& timetable = run.state.timetable;

  bool read(const std::string& bytes, const std::string& name = "tt.dat") {
    dir.write(name, bytes);
    clearscreen(console);
    // With the cursor parked in column 34, dots can appear from column 0 only if the reading moves
    // the cursor itself.
    locate(console, 12, 34);
    return readtimetable(run.host, console, timetable, ShortText(dir.file(name)));
  }
  Frame screen() const { return run.snapshot(); }
  std::string row(int i) const { return timetable.timetable[static_cast<std::size_t>(i)].str(); }
};

// Counts the entries of /proc/self/fd, so it needs Linux. Walking the folder opens a descriptor of
// its own, which is counted each time; compare two results rather than reading one as an exact
// number.
int openfiles() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

std::string lines(int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back("d1203:" + std::to_string(10 + i % 50) + " line " + std::to_string(i));
  return crlf(v);
}

TEST_F(Reading, TheReadingScreenShowsTheNameAndADotPerLine) {
  run.host.now.microsOfDay = testing::hms(14, 35, 12);
  dir.write("sched1.dat", crlf({"Heading", "d1403:15 train"}));
  const int before = openfiles();
  // The trailing blanks do not keep the file from being found, yet the label on the screen shows
  // them.
  EXPECT_TRUE(readtimetable(run.host, console, timetable, ShortText(dir.file("sched1.dat") + "    ")));
  const Frame f = screen();
  const std::string label = "Reading Schedule File: " + dir.file("sched1.dat") + "    ";
  EXPECT_EQ(f.text(10, 10, static_cast<int>(label.size())), label);
  EXPECT_TRUE(f.attrs(10, 10, static_cast<int>(label.size()), 0x70));
  EXPECT_EQ(f.text(12, 0, 3), ".. ");
  EXPECT_TRUE(f.attrs(12, 0, 2, 0x07));
  EXPECT_EQ(timetable.rowCount, 2);
  EXPECT_EQ(row(1), "d1403:15 train");
  EXPECT_EQ(timetable.viewedTime.str(), "14:35:12");
  EXPECT_EQ(timetable.refreshCount, 1);
  EXPECT_EQ(openfiles(), before) << "the file is closed again";
}

TEST_F(Reading, TwoHundredAndOneLinesAtMost) {
  read(lines(201));
  Frame f = screen();
  // One dot per line wraps at the screen edge: 80 + 80 + 41 = 201.
  EXPECT_EQ(timetable.rowCount, 201);
  EXPECT_EQ(f.text(12), std::string(80, '.'));
  EXPECT_EQ(f.text(13), std::string(80, '.'));
  EXPECT_EQ(f.text(14), std::string(41, '.') + std::string(39, ' '));

  // Lines past the limit are neither stored nor given a dot, and the row count stays at 201.
  read(lines(5000));
  EXPECT_EQ(timetable.rowCount, 201);
  EXPECT_EQ(screen().text(14), std::string(41, '.') + std::string(39, ' '));
  EXPECT_EQ(row(200), "d1203:10 line 200");
}

struct StopCase {
  const char* what;
  std::string bytes;
  // The rows stored, and also the dots drawn: a line that fails gets neither. A last line without
  // its line end is dropped, and 79 characters are too many except in the first line.
  int rows;
};

TEST_F(Reading, TheFirstLineThatFailsEndsTheReading) {
  const std::string s79(79, 'x');
  const std::vector<StopCase> cases = {
      {"an empty file", "", 0},
      {"only the heading", "Heading\r\n", 1},
      {"a last line without a line end", "Heading\r\nd1203:15 a\r\nd1203:20 b", 2},
      {"a second line of 79 characters", "Heading\r\n" + s79 + "\r\nd1203:15 a\r\n", 1},
      {"a first line of 79 characters", s79 + "\r\nd1203:15 a\r\n", 2},
      {"line feeds alone", "Heading\nd1203:15 a\nd1203:20 b\n", 0},
      {"a carriage return alone ends a line", "Heading\rd1203:15 a\r", 2},
      {"an empty line is stored", "Heading\r\n\r\nd1203:15 a\r\n", 3},
  };
  for (const auto& c : cases) {
    read(c.bytes);
    EXPECT_EQ(timetable.rowCount, c.rows) << c.what;
    // The blank after the dots proves that no further one was drawn.
    EXPECT_EQ(screen().text(12, 0, c.rows + 1), std::string(static_cast<std::size_t>(c.rows), '.') + " ") << c.what;
  }
  read(s79 + "\r\n");
  EXPECT_EQ(row(0), s79);
}

TEST_F(Reading, EachReadingStartsFromAnEmptyTable) {
  read(lines(50));
  ASSERT_EQ(timetable.rowCount, 50);
  read(lines(10));
  EXPECT_EQ(timetable.rowCount, 10);
  // Rows 10 to 49 held text from the longer file, so they are empty only if the reading cleared
  // them.
  for (int i = 10; i < 50; ++i) EXPECT_EQ(row(i), "") << i;
}

TEST(TimetableFile, AFileThatCannotBeOpenedEndsOnItsErrorScreen) {
  TempDir dir;
  // The menu names north.dat, but the test never writes it, so choosing n leads to the failed
  // opening.
  dir.write("menu.dat", crlf({"T", "Description                 Datafile    Key",
                              testing::entry("Northbound", "north.dat", "n")}));
  ProgramRun run;
  run.host.path = dir.file("quaywise");
  run.host.press(testing::key('n')).type("ok").press(testing::enter());
  EXPECT_EQ(run.run(), 0);
  // Guards the access to frame 1, the error screen that follows the key n.
  ASSERT_EQ(run.host.frames.size(), 3u);
  const Frame& f = run.host.frames[1];
  EXPECT_EQ(f.beeps, 1);
  for (int r = 0; r < 17; ++r) EXPECT_EQ(f.text(r), std::string(80, ' ')) << r;
  EXPECT_EQ(f.text(17, 0, 7), "ERROR: ");
  EXPECT_EQ(f.text(18), std::string(80, ' '));
  EXPECT_EQ(f.text(19), "HRMPH!...  couldn't open file: north.dat   " + std::string(37, ' '));
  EXPECT_EQ(f.text(20, 0, 50), "quaywise version .99b  by the quaywise developers ");
  EXPECT_EQ(f.text(22, 0, 14), "Press [ENTER] ");
  EXPECT_EQ(run.host.lastScreen->text(23, 0, 3), "ok ");
  EXPECT_TRUE(run.snapshot().blank());
}

// The board's reading: what a reading that ends as the viewer's readings end
// gives, and what leaves the rows as they were.
TEST(BoardReading, AFileThatCannotBeReadLeavesTheRowsAsTheyWere) {
  TempDir dir;
  const struct {
    const char* what;
    std::string bytes;  // empty: a folder by the name
    bool read;
    int count;
  } cases[] = {
      {"to its end", crlf({"Heading", "d1203:10 line"}), true, 2},
      {"to a line too long", crlf({"Heading", std::string(79, 'd'), "d1203:10 line"}), true, 1},
      {"an empty file", "", true, 0},
      {"a folder", "folder", false, 0},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(c.what);
    if (c.bytes == "folder") std::filesystem::create_directory(path);
    else dir.write(c.what, c.bytes);
    TimetableRows rows{};
    // The row "kept" and the count 7 are marks: a failed reading must leave both, while a
    // successful one replaces them even when the file is empty and the count becomes 0.
    rows[0] = "kept";
    int count = 7;
    // A line too long still counts as a successful reading, with the rows before it; the folder is
    // what fails here.
    EXPECT_EQ(readtimetablefile(ShortText(path + "  "), rows, count), c.read) << c.what;
    EXPECT_EQ(count, c.read ? c.count : 7) << c.what;
    EXPECT_EQ(rows[0].str(), c.read ? (c.count > 0 ? "Heading" : "") : "kept") << c.what;
  }
  TimetableRows rows{};
  int count = 0;
  EXPECT_FALSE(readtimetablefile(ShortText(dir.file("missing")), rows, count));
}

TEST(BoardReading, TheStampTellsAFileRenamedIntoPlaceOrRewritten) {
  TempDir dir;
  dir.write("t.dat", "one\r\n");
  const FileStamp first = filestamp(ShortText(dir.file("t.dat") + " "));
  EXPECT_TRUE(first.found);
  EXPECT_EQ(filestamp(ShortText(dir.file("t.dat"))), first) << "the same file, untouched";
  // Written while t.dat still exists, so it is a separate file with the same bytes. After the
  // rename the name and content match the first stamp's file, and the stamp must differ all the
  // same.
  dir.write("t.new", "one\r\n");
  std::filesystem::rename(dir.file("t.new"), dir.file("t.dat"));
  const FileStamp renamed = filestamp(ShortText(dir.file("t.dat")));
  EXPECT_NE(renamed, first) << "the same bytes in another file";
  // The length changes too, so the files differ even if both writes fall within one tick of the
  // file clock.
  dir.write("t.dat", "two, longer\r\n");
  EXPECT_NE(filestamp(ShortText(dir.file("t.dat"))), renamed) << "rewritten in place";
  EXPECT_FALSE(filestamp(ShortText(dir.file("none.dat"))).found);
}

}  // namespace
}  // namespace quaywise
