// The canonical screens and the check's explanation of the sample data, each
// compared whole with its file under tests/golden/.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "check/check.h"
#include "console/system.h"
#include "menu/menu.h"
#include "support/golden.h"
#include "support/scripted_host.h"
#include "timetable/timetable.h"

namespace quaywise {
namespace {

using testing::enter;
using testing::esc;
using testing::Frame;
using testing::goldenscreen;
using testing::key;
using testing::matchesgolden;
using testing::ProgramRun;
using testing::TempDir;

std::string readfile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file of a folder, but those left out, copied into the program's one.
void copyfiles(const TempDir& dir, const std::string& from, const std::vector<std::string>& without = {}) {
  for (const auto& entry : std::filesystem::directory_iterator(from)) {
    const std::string name = entry.path().filename().string();
    if (std::find(without.begin(), without.end(), name) != without.end()) continue;
    dir.write(name, readfile(entry.path().string()));
  }
}

const std::string examples = QUAYWISE_EXAMPLES;
const std::string goldenData = testing::goldenpath("data");

// Every run starts on Monday 21 December 2026 at 14:35:00, as the tmux tests do.
struct Visit {
  TempDir dir;
  ProgramRun run;
  Visit() {
    run.host.path = dir.file("quaywise");
    run.host.setdate(2026, 12, 21);
    run.host.now.microsOfDay = testing::hms(14, 35, 0);
  }
  std::vector<Frame>& frames() { return run.host.frames; }
};

TEST(Golden, TheSampleMenu) {
  Visit r;
  copyfiles(r.dir, examples);
  r.run.host.press(esc());
  EXPECT_EQ(r.run.run(), 0);
  ASSERT_EQ(r.frames().size(), 1u);
  EXPECT_TRUE(matchesgolden("menu.screen", goldenscreen(r.frames()[0].screen)));
}

TEST(Golden, TheSampleTimetableAtTwentyFiveToThree) {
  Visit r;
  copyfiles(r.dir, examples);
  r.run.host.press(key('h')).press(esc()).press(esc());
  EXPECT_EQ(r.run.run(), 0);
  ASSERT_EQ(r.frames().size(), 3u);
  EXPECT_TRUE(matchesgolden("harbin.screen", goldenscreen(r.frames()[1].screen)));
}

// In the morning the afternoon trains count down to the afternoon.
TEST(Golden, TheValleyShuttleAtTwentyPastTen) {
  Visit r;
  r.run.host.now.microsOfDay = testing::hms(10, 20, 0);
  copyfiles(r.dir, examples);
  r.run.host.press(key('v')).press(esc()).press(esc());
  EXPECT_EQ(r.run.run(), 0);
  ASSERT_EQ(r.frames().size(), 3u);
  EXPECT_TRUE(matchesgolden("valley.screen", goldenscreen(r.frames()[1].screen)));
}

TEST(Golden, EveryColourOfTheListing) {
  Visit r;
  copyfiles(r.dir, goldenData);
  r.run.host.press(key('c')).press(esc()).press(esc());
  EXPECT_EQ(r.run.run(), 0);
  ASSERT_EQ(r.frames().size(), 3u);
  EXPECT_TRUE(matchesgolden("colours.screen", goldenscreen(r.frames()[1].screen)));
}

TEST(Golden, TheMenuFileCannotBeOpened) {
  Visit r;
  r.run.host.press(enter());
  EXPECT_EQ(r.run.run(), 0);
  ASSERT_EQ(r.frames().size(), 1u);
  EXPECT_EQ(r.frames()[0].beeps, 1);
  EXPECT_TRUE(matchesgolden("menu-error.screen", goldenscreen(r.frames()[0].screen)));
}

TEST(Golden, TheTimetableFileCannotBeOpened) {
  Visit r;
  copyfiles(r.dir, examples, {"harbin.dat"});
  r.run.host.press(key('h')).press(enter());
  EXPECT_EQ(r.run.run(), 0);
  ASSERT_EQ(r.frames().size(), 2u);
  EXPECT_EQ(r.frames()[1].beeps, 1);
  EXPECT_TRUE(matchesgolden("timetable-error.screen", goldenscreen(r.frames()[1].screen)));
}

// The reading screen is never waited on: it is what the reading leaves
// before the timetable screen clears it.
TEST(Golden, ReadingTheAirportTimetable) {
  Visit r;
  copyfiles(r.dir, examples);
  ASSERT_EQ(::chdir(r.dir.path().c_str()), 0);
  EXPECT_TRUE(readtimetable(r.run.host, r.run.console(), r.run.state.timetable, ShortText("airport.dat ")));
  EXPECT_TRUE(matchesgolden("reading.screen", goldenscreen(r.run.snapshot().screen)));
}

// The departure board at the clock's time: a morning; this minute's train
// (0 to go, at 40 seconds past); late on a Friday and on a Sunday, where the
// next day's service follows; and a weekday service with nothing left on a
// Friday evening. The tmux tests show the same screens.
TEST(Golden, TheDepartureBoard) {
  const struct {
    const char* golden;
    const std::string& folder;
    const char* key;
    int day;  // of December 2026
    std::int64_t time;
  } cases[] = {
      {"board-morning.screen", examples, "h", 21, testing::hms(7, 20, 0)},
      {"board-due.screen", examples, "h", 21, testing::hms(14, 30, 40)},
      {"board-friday.screen", examples, "h", 25, testing::hms(23, 20, 0)},
      {"board-sunday.screen", examples, "h", 27, testing::hms(22, 50, 0)},
      {"board-nothing.screen", goldenData, "w", 25, testing::hms(19, 30, 0)},
  };
  for (const auto& c : cases) {
    Visit r;
    copyfiles(r.dir, c.folder);
    r.run.host.setdate(2026, 12, c.day);
    r.run.host.now.microsOfDay = c.time;
    EXPECT_EQ(r.run.board({"--board", c.key}), "");
    ASSERT_EQ(r.frames().size(), 1u);
    EXPECT_TRUE(matchesgolden(c.golden, goldenscreen(r.frames()[0].screen)));
  }
}

// --check --explain of the sample data, started in the program's folder
// (names without a folder).
TEST(Golden, TheCheckExplainsTheSampleData) {
  Visit r;
  copyfiles(r.dir, examples);
  ASSERT_EQ(::chdir(r.dir.path().c_str()), 0);
  const CheckResult c = runcheck(r.dir.file("quaywise"), {}, true);
  EXPECT_EQ(c.status, 0);
  EXPECT_TRUE(matchesgolden("explain.txt", c.output));
}

// The same from the built binary, as a user runs it.
TEST(Golden, TheBinaryExplainsTheSampleData) {
  Visit r;
  copyfiles(r.dir, examples);
  std::filesystem::copy_file(QUAYWISE_BINARY, r.dir.file("quaywise"));
  const std::string command = "cd '" + r.dir.path() + "' && TERM=dumb ./quaywise --check --explain </dev/null 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  EXPECT_EQ(::pclose(p), 0) << out;
  EXPECT_TRUE(testing::equalsgolden("explain.txt", out));
}

}  // namespace
}  // namespace quaywise
