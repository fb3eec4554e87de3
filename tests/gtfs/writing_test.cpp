#include <gtest/gtest.h>

#include "gtfs_support.h"

namespace quaywise::gtfs::testing {
namespace {

std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::directory_iterator(dir))
    all[e.path().filename().string()] = e.is_regular_file() ? readfile(e.path()) : "(folder)";
  return all;
}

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
  EXPECT_EQ(after.size(), 3u);
  EXPECT_EQ(after.at("notes.txt"), "mine");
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
  const auto before = contents(dir);
  const Result r = menu(writefeed(d, basefeed()), dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("quayharb.dat: cannot be replaced"), std::string::npos) << r.err;
  EXPECT_EQ(contents(dir), before);
}

TEST(GtfsWriting, AFailureAfterSomeFilesArePlacedPutsTheOldOnesBack) {
  TempDir d;
  Tables t = basefeed();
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
  EXPECT_EQ(readfile(d.path() / "elsewhere.dat"), "outside\r\n");
  EXPECT_FALSE(fs::is_symlink(dir / "quayharb.dat"));
  EXPECT_EQ(trainlines(readfile(dir / "quayharb.dat")).size(), 1u);
}

}  // namespace
}  // namespace quaywise::gtfs::testing
