/*
 * Checks how LineFile cuts a file's bytes into lines and what status it leaves after each step.
 * Most line-cutting tests go through readall, which writes the bytes to a temporary file and
 * records the text and status of each read. The others drive a reader by hand to cover opening,
 * closing, refused calls and errors. A status describes the latest call, so it is read before the
 * next one.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/linefile.h"
#include "support/fixtures.h"
#include "support/scripted_host.h"

namespace quaywise {
namespace {

using testing::TempDir;

// Text and status are compared together because one read can yield both a usable line and a
// non-zero status. The equality and the stream output let GoogleTest compare whole vectors and
// print the entries that differ.
struct Read {
  std::string line;
  int status;
  friend bool operator==(const Read&, const Read&) = default;
};

std::ostream& operator<<(std::ostream& os, const Read& r) { return os << "{'" << r.line << "', " << r.status << "}"; }

std::vector<Read> readall(const std::string& bytes, int calls) {
  TempDir dir;
  dir.write("f", bytes);
  LineFile file{ShortText(dir.file("f"))};
  // A non-fatal check, since GoogleTest's ASSERT macros need a function returning void.
  EXPECT_EQ(testing::statuscode(file.iostatus()), 0);
  std::vector<Read> got;
  for (int i = 0; i < calls; ++i) {
    ShortText line;
    file.fileline(line);
    got.push_back({line.str(), testing::statuscode(file.iostatus())});
  }
  file.fileclose();
  return got;
}

TEST(LineFile, LinesEndAtCarriageReturnsAndTheEnd) {
  // A last line without a carriage return arrives together with status 99, so a caller must use
  // the text before it stops. Reading on gives an empty line and 99 again.
  EXPECT_EQ(readall("AB\r\nCD", 3), (std::vector<Read>{{"AB", 0}, {"CD", 99}, {"", 99}}));
  EXPECT_EQ(readall("\r\n\r\n", 3), (std::vector<Read>{{"", 0}, {"", 0}, {"", 99}}));
  EXPECT_EQ(readall("A\rB\r", 3), (std::vector<Read>{{"A", 0}, {"B", 0}, {"", 99}}));
  EXPECT_EQ(readall("", 1), (std::vector<Read>{{"", 99}}));
}

TEST(LineFile, LineFeedsAreDroppedWhereverTheyStand) {
  EXPECT_EQ(readall("A\nB\nC\r", 2), (std::vector<Read>{{"ABC", 0}, {"", 99}}));
}

TEST(LineFile, ZeroByteEndsALine) {
  // The explicit length 6 keeps the bytes after the zero, where a plain literal would end.
  EXPECT_EQ(readall(std::string("AB\0CD\r", 6), 2), (std::vector<Read>{{"AB", 0}, {"CD", 0}}));
}

TEST(LineFile, EightyBytesCutTheLine) {
  const std::string s80(80, 'x');
  // The first line may hold 80 characters before its CR: they are taken, the CR
  // ends the next (empty) call.
  EXPECT_EQ(readall(s80 + "\r\n", 2), (std::vector<Read>{{s80, 96}, {"", 0}}));
  // After a CR LF the LF counts: 80 characters come back as 79 and 1.
  EXPECT_EQ(readall("A\r\n" + s80 + "\r\n", 4),
            (std::vector<Read>{{"A", 0}, {std::string(79, 'x'), 96}, {"x", 0}, {"", 99}}));
  // With no line feed in front, all 80 bytes are characters, and the next call goes on with the
  // remaining five.
  EXPECT_EQ(readall(std::string(85, 'y') + "\r", 2),
            (std::vector<Read>{{std::string(80, 'y'), 96}, {"yyyyy", 0}}));
  // The longest line that ends normally here: 79 characters and the carriage return make exactly
  // 80 bytes, so the status is 0 and not 96.
  const std::string s79(79, 'z');
  EXPECT_EQ(readall(s79 + "\r\n", 2), (std::vector<Read>{{s79, 0}, {"", 99}}));
}

TEST(LineFile, LineFeedOnlyFilesReadAsOneLongLine) {
  std::string bytes;
  for (int i = 0; i < 10; ++i) bytes += "abcdefghijklmnopqrst\n";  // 21 bytes a line
  const auto got = readall(bytes, 3);
  EXPECT_EQ(got[0].status, 96);
  EXPECT_EQ(got[0].line.size(), 77u);  // 80 bytes taken, 3 of them line feeds
  // Of the 210 bytes two calls take 80 each, so the third meets the end after 50.
  EXPECT_EQ(got[2].status, 99);
}

TEST(LineFile, ReadsMoreThanOneBufferFaithfully) {
  std::string bytes;
  std::vector<Read> want;
  for (int i = 0; i < 3000; ++i) {
    const std::string line = "line " + std::to_string(i);
    bytes += line + "\r\n";
    want.push_back({line, 0});
  }
  // The one call beyond the 3000 lines must find the end, which shows that no extra line was
  // produced.
  want.push_back({"", 99});
  EXPECT_EQ(readall(bytes, 3001), want);
}

TEST(LineFile, StatusesOfAClosedOrBusyReader) {
  LineFile file;
  ShortText line = "old";
  file.fileline(line);
  EXPECT_EQ(testing::statuscode(file.iostatus()), 98);
  // A read on a closed reader empties the caller's string, so the old text can't pass for a new
  // line.
  EXPECT_TRUE(line.empty());
  file.fileclose();
  EXPECT_EQ(testing::statuscode(file.iostatus()), 95);

  TempDir dir;
  dir.write("menu.dat", "x\r\n");
  file.fileopen(ShortText(dir.file("menu.dat")));
  EXPECT_EQ(testing::statuscode(file.iostatus()), 0);
  // Opening again is refused with 254 but leaves the first file open, which is why the next close
  // succeeds and only the one after it gives 95.
  file.fileopen(ShortText(dir.file("menu.dat")));
  EXPECT_EQ(testing::statuscode(file.iostatus()), 254);
  file.fileclose();
  EXPECT_EQ(testing::statuscode(file.iostatus()), 0);
  file.fileclose();
  EXPECT_EQ(testing::statuscode(file.iostatus()), 95);
}

// Counts this process's open descriptors through Linux's /proc. The iterator's own descriptor is
// included in every count, so only differences between two counts mean anything.
int openfiles() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(LineFile, AReaderClosesItsFileWhenItGoesAndTwoReadersStandApart) {
  TempDir dir;
  dir.write("menu.dat", "menu\r\n");
  dir.write("t.dat", "timetable\r\n");
  const int before = openfiles();
  {
    LineFile menu{ShortText(dir.file("menu.dat"))};
    LineFile timetable{ShortText(dir.file("t.dat"))};
    ASSERT_EQ(testing::statuscode(menu.iostatus()), 0);
    ASSERT_EQ(testing::statuscode(timetable.iostatus()), 0) << "a second reader opens while the first is open";
    EXPECT_EQ(openfiles(), before + 2);
    ShortText line;
    // Reading from the second reader first would expose any position or buffer the two shared.
    timetable.fileline(line);
    EXPECT_EQ(line.str(), "timetable");
    menu.fileline(line);
    EXPECT_EQ(line.str(), "menu");
  }
  // Both readers went out of scope without fileclose, so their destructors must have given the
  // descriptors back.
  EXPECT_EQ(openfiles(), before) << "the readers left their files open";
}

TEST(LineFile, OpenErrorsAndTrailingBlanks) {
  TempDir dir;
  dir.write("menu.dat", "title\r\n");
  LineFile file;
  file.fileopen(ShortText(dir.file("missing.dat")));
  EXPECT_EQ(testing::statuscode(file.iostatus()), 2);
  file.fileopen(ShortText(dir.file("nodir/x.dat")));
  EXPECT_EQ(testing::statuscode(file.iostatus()), 2);
  ShortText none;
  file.fileline(none);
  EXPECT_EQ(testing::statuscode(file.iostatus()), 98) << "a failed open leaves the reader closed";

  // Four blanks after the name do not stop menu.dat from being found. The failed opens above left
  // the reader closed, so it can be used again without a fileclose.
  file.fileopen(ShortText(dir.file("menu.dat") + "    "));
  ASSERT_EQ(testing::statuscode(file.iostatus()), 0);
  ShortText line;
  file.fileline(line);
  EXPECT_EQ(line.str(), "title");
  file.fileclose();
}

// The reader's own outcomes (95, 96, 98, 99, 254) are also numbers of real
// system errors: only a failure of the system has an error number beside it.
TEST(LineFile, OnlyFailuresOfTheSystemCarryAnErrorNumber) {
  TempDir dir;
  dir.write("f", std::string(85, 'y') + "\r");
  struct Case {
    const char* what;
    std::function<void()> step;
    int status;
    int error;
  };
  ShortText line;
  LineFile file;
  // The steps share one reader and run in order, each relying on the state the one before left.
  // The file's 85 characters give a cut at 80, then five more with their carriage return, then the
  // end. Only the two failed opens expect an error number, and the successful open after them must
  // bring it back to 0.
  const std::vector<Case> cases = {
      {"a read while closed", [&] { file.fileline(line); }, 98, 0},
      {"a close while closed", [&] { file.fileclose(); }, 95, 0},
      {"a missing file", [&] { file.fileopen(ShortText(dir.file("none"))); }, ENOENT, ENOENT},
      {"a folder", [&] { file.fileopen(ShortText(dir.path())); }, EISDIR, EISDIR},
      {"an open", [&] { file.fileopen(ShortText(dir.file("f"))); }, 0, 0},
      {"an open while open", [&] { file.fileopen(ShortText(dir.file("f"))); }, 254, 0},
      {"a line cut at 80", [&] { file.fileline(line); }, 96, 0},
      {"the rest of it", [&] { file.fileline(line); }, 0, 0},
      {"the end of the file", [&] { file.fileline(line); }, 99, 0},
  };
  for (const Case& c : cases) {
    c.step();
    EXPECT_EQ(testing::statuscode(file.iostatus()), c.status) << c.what;
    EXPECT_EQ(file.ioerror(), c.error) << c.what;
  }
  file.fileclose();
}

TEST(LineFile, WhatIsNotAFileCannotBeOpened) {
  TempDir dir;
  // The constructor reports a failed open through the status, and the reader then acts as a closed
  // one.
  LineFile file{ShortText(dir.path())};
  EXPECT_GT(testing::statuscode(file.iostatus()), 0);
  ShortText line;
  file.fileline(line);
  EXPECT_EQ(testing::statuscode(file.iostatus()), 98);
}

}  // namespace
}  // namespace quaywise
