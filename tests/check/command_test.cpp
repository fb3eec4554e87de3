#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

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
// terminal at all: stdin from /dev/null (or the file given), stdout and
// stderr into a pipe. A run still going after 20 seconds is killed.
Ran runbinary(const TempDir& dir, const std::string& args, const std::string& input = "/dev/null") {
  std::filesystem::copy_file(QUAYWISE_BINARY, dir.file("quaywise"), std::filesystem::copy_options::overwrite_existing);
  const std::string command =
      "cd / && TERM=dumb timeout -s KILL 20 '" + dir.file("quaywise") + "' " + args + " <'" + input + "' 2>&1";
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
      // A name from the command line is shown as the system spells it, so
      // that an editor finds the file; a control byte in it never goes out raw.
      {"a UTF-8 name", "", "--check Z\xC3\xBCrich.dat", 2, "Z\xC3\xBCrich.dat cannot be opened: nothing checked\n"},
      {"a control byte in a name", "", "--check 'a\x1b]2;x\x07.dat'", 2,
       "a\\x1B]2;x\\x07.dat cannot be opened: nothing checked\n"},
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

// Devices that never end a read, or never give one: the check reads them
// as the viewer would, without blocking, and comes to its summary.
TEST(CheckCommand, ADeviceNeverHoldsTheCheck) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  struct Case {
    std::string name;
    std::string args;
    std::string input;
    std::string summary;
  };
  std::vector<Case> cases = {
      {"a new pseudo-terminal", "--check /dev/ptmx", "/dev/null", "checked /dev/ptmx and 0 timetable files"},
      {"standard input on a terminal", "--check /dev/stdin", terminal, "checked /dev/stdin and 0 timetable files"},
      {"a terminal as a timetable", "--check", "/dev/null", "menu.dat and 2 timetable files"},
  };
  for (const char* device : {"/dev/console", "/dev/kmsg"})
    if (::access(device, R_OK) == 0)
      cases.push_back({device, std::string("--check ") + device, "/dev/null", std::string("checked ") + device});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("menu.dat", menu + "Terminal                    " + terminal + "  t\r\n");
    dir.write("harbin.dat", timetable);
    const Ran r = runbinary(dir, c.args, c.input);
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.out;
    EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
  }
  ::close(master);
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
