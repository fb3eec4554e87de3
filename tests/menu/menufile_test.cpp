/*
 * Checks how the bytes of a menu file become a title, two column numbers and rows of description,
 * data file and key. Most tests write a file through readmenu, which fills the shared menu, and
 * then look at single rows through row. The cases cover header words that are missing or out of
 * order, short files, surplus entries and lines too long for one read.
 */
#include <gtest/gtest.h>

#include "console/linefile.h"
#include "menu/menu.h"
#include "support/fixtures.h"
#include "support/scripted_host.h"

namespace quaywise {
namespace {

using testing::crlf;
using testing::TempDir;

// The menu the file's bytes give; read into a fresh menu each time.
MenuData menu;

// Starts from a fresh MenuData, so nothing of an earlier test shows through. The ASSERT needs a
// void function and leaves only this helper when it fails; the calling test goes on. The directory
// is declared before the file, so the reader is destroyed first.
void readmenu(const std::string& bytes) {
  TempDir dir;
  dir.write("menu.dat", bytes);
  menu = MenuData();
  LineFile file{ShortText(dir.file("menu.dat"))};
  ASSERT_EQ(testing::statuscode(file.iostatus()), 0);
  readmenufile(menu, file);
}

// Rows are counted from 1 as on the screen; row 0 exists but stays empty.
const MenuEntry& row(int i) { return menu.menuEntries[static_cast<std::size_t>(i)]; }

TEST(MenuFile, TheExampleMenu) {
  readmenu(crlf(testing::examplemenu()));
  EXPECT_EQ(menu.menuTitle.str(), "Commuter Rail Timetables");
  // Columns count from 1: the header has 28 characters before Datafile and 40 before Key. A word
  // that is not found gives 0.
  EXPECT_EQ(menu.datafileCol, 29);
  EXPECT_EQ(menu.keyCol, 41);
  EXPECT_EQ(row(1).description.str(), "Harbour Line inbound        ");
  EXPECT_EQ(row(1).datafile.str(), "harbin.dat  ");
  EXPECT_EQ(row(1).key.str(), "H");
  EXPECT_EQ(row(2).key.str(), "O");
  EXPECT_EQ(row(2).datafile.str(), "harbout.dat ");
  // The blank line in the file still uses up a row, so the airport entry is row 4 and not row 3.
  EXPECT_TRUE(row(3).description.empty() && row(3).datafile.empty() && row(3).key.empty());
  EXPECT_EQ(row(4).key.str(), "A1");
  EXPECT_EQ(row(4).datafile.str(), "airport.dat ");
  for (int i : {0, 5, 12, 13, 20}) EXPECT_TRUE(row(i).key.empty()) << i;
  // This is the number of the last row with a key, not a count: three rows have keys here, yet the
  // value is 4.
  EXPECT_EQ(menu.lastEntry, 4);
}

struct HeaderCase {
  const char* what;
  std::string header;
  std::string line;
  std::string description, datafile, key;
};

TEST(MenuFile, TheHeaderWordsCutTheFields) {
  const std::string line = "Desc  file.dat  k";
  // The data file's length is the key column minus the Datafile column. With 7 and 16 that is 9
  // characters, "file.dat " with its blank. With Datafile missing it is 16 - 0 = 16 characters
  // from the start of the line, and with both missing it is 0. A negative length, as in 0 - 7,
  // takes the rest of the line. A key column of 0 makes the whole line the key.
  const std::vector<HeaderCase> cases = {
      {"both, Datafile first", "Text  Datafile Key", line, "Desc  ", "file.dat ", "K"},
      {"Datafile missing", "Text  datafile Key", line, line, "Desc  file.dat  ", "K"},
      {"Key missing", "Text  Datafile key", line, "Desc  ", "file.dat  k", "DESC  FILE.DAT  K"},
      {"both missing", "nothing here", line, line, "", "DESC  FILE.DAT  K"},
      {"empty header", "", line, line, "", "DESC  FILE.DAT  K"},
      {"Key before Datafile", "Key   Datafile", "k     file.dat", "k     ", "file.dat", "K     FILE.DAT"},
      {"Datafile in column 1", "Datafile Key", "file.dat k", "", "file.dat ", "K"},
      {"first occurrence counts", "Keyword  Datafile  Key", "k1       f.dat     x", "k1       ", "f.dat     x",
       "K1       F.DAT     X"},
  };
  // The header is the second line of the file, so the line under test is always row 1.
  for (const auto& c : cases) {
    readmenu(crlf({"Title", c.header, c.line}));
    EXPECT_EQ(row(1).description.str(), c.description) << c.what;
    EXPECT_EQ(row(1).datafile.str(), c.datafile) << c.what;
    EXPECT_EQ(row(1).key.str(), c.key) << c.what;
  }
}

TEST(MenuFile, KeysAreTrimmedAndUpperCased) {
  readmenu(crlf({"T", "Description                 Datafile    Key", testing::entry("a", "a.dat", " x "),
                 testing::entry("b", "b.dat", "ab"), testing::entry("c", "c.dat", "\x82z"),
                 "Too short for a key         c.dat"}));
  EXPECT_EQ(row(1).key.str(), "X");
  EXPECT_EQ(row(2).key.str(), "AB");
  // Only ASCII letters are raised: the byte 0x82 stays as it is while the z after it becomes Z.
  EXPECT_EQ(row(3).key.str(), "\x82Z");
  EXPECT_TRUE(row(4).key.empty());
  EXPECT_EQ(row(4).datafile.str(), "c.dat");
  // Row 4 has a data file but ends before the key column, so it does not count as the last entry.
  EXPECT_EQ(menu.lastEntry, 3);
}

TEST(MenuFile, OnlyTwelveEntryLinesAreRead) {
  std::vector<std::string> lines = {"T", "Description                 Datafile    Key"};
  // The keys run from B for entry 1, so entry 12 has M and entries 13 to 15 would have N to P.
  for (int i = 1; i <= 15; ++i) lines.push_back(testing::entry("entry " + std::to_string(i), "f.dat", std::string(1, 'A' + i)));
  readmenu(crlf(lines));
  EXPECT_EQ(menu.lastEntry, 12);
  EXPECT_EQ(row(12).key.str(), "M");
  EXPECT_TRUE(row(13).key.empty());
}

TEST(MenuFile, AShortFileLeavesEmptyRows) {
  readmenu(crlf({"Only a title"}));
  EXPECT_EQ(menu.menuTitle.str(), "Only a title");
  // With no header line both columns are 0, just as for a header without the two words.
  EXPECT_EQ(menu.datafileCol, 0);
  EXPECT_EQ(menu.keyCol, 0);
  EXPECT_EQ(menu.lastEntry, 0);
  readmenu("");
  EXPECT_TRUE(menu.menuTitle.empty());
  EXPECT_EQ(menu.lastEntry, 0);
}

TEST(MenuFile, EveryReadingOverwritesTheTwelveRows) {
  TempDir dir;
  // Reset once, before both readings and not between them, so row 2 of the first file is still
  // there when the second is read and has to be cleared by it.
  menu = MenuData();
  dir.write("a.dat", crlf({"T", "Description                 Datafile    Key", testing::entry("one", "1.dat", "a"),
                           testing::entry("two", "2.dat", "b")}));
  dir.write("b.dat", crlf({"T", "Description                 Datafile    Key", testing::entry("uno", "u.dat", "u")}));
  for (const char* name : {"a.dat", "b.dat"}) {
    LineFile file{ShortText(dir.file(name))};
    readmenufile(menu, file);
  }
  EXPECT_EQ(row(1).key.str(), "U");
  EXPECT_TRUE(row(2).key.empty());
  EXPECT_TRUE(row(2).description.empty());
  EXPECT_EQ(menu.lastEntry, 1);
}

TEST(MenuFile, ALongLineShiftsTheLaterRows) {
  // A title of 80 characters: its rest (empty) becomes the header, the real
  // header becomes row 1, every entry moves down one row.
  auto lines = testing::examplemenu();
  lines[0] = std::string(80, 'T');
  readmenu(crlf(lines));
  EXPECT_EQ(menu.menuTitle.str(), std::string(80, 'T'));
  EXPECT_EQ(menu.datafileCol, 0);
  EXPECT_EQ(menu.keyCol, 0);
  EXPECT_EQ(row(1).description.str(), "Description                 Datafile    Key");
  // Both columns are 0 after the empty header, so each whole line serves as description and as
  // key.
  EXPECT_EQ(row(1).key.str(), "DESCRIPTION                 DATAFILE    KEY");
  EXPECT_EQ(row(2).key.str(), "HARBOUR LINE INBOUND        HARBIN.DAT  H");
  EXPECT_EQ(menu.lastEntry, 5);

  // An entry line of 79 characters, one too long: it is cut with its line
  // feed's byte counted, and its empty rest becomes the next row.
  lines = testing::examplemenu();
  // The fields before the key take 28 + 12 = 40 characters, which leaves 39 for the key of a
  // 79-character line.
  lines[2] = testing::entry("Long", "long.dat", std::string(79 - 40, 'q'));
  readmenu(crlf(lines));
  EXPECT_EQ(row(1).key.str(), std::string(39, 'Q'));
  EXPECT_TRUE(row(2).description.empty() && row(2).key.empty());
  EXPECT_EQ(row(3).key.str(), "O");
  EXPECT_EQ(row(5).key.str(), "A1");
  EXPECT_EQ(menu.lastEntry, 5);
  // One of 80: its last character is the next row.
  lines[2] += "z";
  readmenu(crlf(lines));
  EXPECT_EQ(row(2).description.str(), "z");
}

}  // namespace
}  // namespace quaywise
