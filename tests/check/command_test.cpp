#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/scripted_host.h"

namespace quaywise {
namespace {

using testing::TempDir;

struct Ran {
  int status = -1;
  std::string out;
};

// Runs the built binary, copied into dir, from another directory, with no
// terminal at all: stdin from /dev/null, stdout and stderr into a pipe.
Ran runbinary(const TempDir& dir, const std::string& args) {
  std::filesystem::copy_file(QUAYWISE_BINARY, dir.file("quaywise"), std::filesystem::copy_options::overwrite_existing);
  const std::string command = "cd / && TERM=dumb '" + dir.file("quaywise") + "' " + args + " </dev/null 2>&1";
  Ran r;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return r;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  const int raw = ::pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

const std::string menu =
    "Test Railway\r\n"
    "Description                 Datafile    Key\r\n"
    "Harbour Line inbound        harbin.dat  h\r\n";
const std::string timetable =
    "Dep.  Quayside          Arr.  Harbour Point    mins  mins\r\n"
    "d0505:30 All stations      05:56 Platform 1     \r\n";

TEST(CheckCommand, ExitStatusesOfTheBinary) {
  struct Case {
    std::string name;
    std::string menu;
    std::string args;
    int status;
    std::string tail;  // the end of the output
  };
  const std::vector<Case> cases = {
      {"nothing found", menu, "--check", 0, " and 1 timetable file: no findings\n"},
      {"a finding", menu + "Harbour Line again          harbin.dat  h\r\n", "--check", 1, ": 2 findings\n"},
      {"a named menu file, options after it", menu, "other.dat --check", 2, "other.dat cannot be opened: nothing checked\n"},
      {"the menu file cannot be opened", "", "--check", 2, "menu.dat cannot be opened: nothing checked\n"},
      {"--explain alone", menu, "--explain", 2, "quaywise: --explain goes with --check (quaywise --help lists the options)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (!c.menu.empty()) dir.write("menu.dat", c.menu);
    dir.write("harbin.dat", timetable);
    const Ran r = runbinary(dir, c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_TRUE(r.out.ends_with(c.tail)) << r.out;
  }
}

TEST(CheckCommand, ExplainListsTheStoredRows) {
  TempDir dir;
  dir.write("menu.dat", menu);
  dir.write("harbin.dat", timetable);
  const Ran r = runbinary(dir, "--check --explain");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("      1     2  weekdays     |d0505:30 All stations      05:56 Platform 1     |\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace quaywise
