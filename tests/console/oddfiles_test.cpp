// Names that lead to something other than a plain file: the open fails with
// the system's code, or the reading goes on without ever blocking.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <string>

#include "console/linefile.h"
#include "support/fixtures.h"
#include "support/scripted_host.h"

namespace quaywise {
namespace {

using testing::TempDir;

int openstatus(const std::string& path) { return testing::statuscode(LineFile(ShortText(path)).iostatus()); }

TEST(OddFiles, WhatCannotBeReadAsAFileFailsToOpenWithItsCode) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("loop", dir.file("loop").c_str()), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", dir.file("socket").c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  const struct {
    const char* what;
    std::string path;
    int status;
  } cases[] = {
      {"a folder", dir.file("folder"), EISDIR},
      {"a FIFO without a writer", dir.file("fifo"), ENXIO},
      {"a socket", dir.file("socket"), ENXIO},
      {"a link to itself", dir.file("loop"), ELOOP},
      {"nothing", dir.file("none"), ENOENT},
      {"a path through a file", "/dev/null/x", ENOTDIR},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(openstatus(c.path), c.status) << c.what;
    LineFile file{ShortText(c.path)};
    ShortText line;
    file.fileline(line);
    EXPECT_EQ(testing::statuscode(file.iostatus()), 98) << c.what << ": the reader stays closed";
  }
  ::close(sock);
}

TEST(OddFiles, AFileWithoutReadPermissionGivesCode13) {
  TempDir dir;
  dir.write("locked.dat", "x\r\n");
  ASSERT_EQ(::chmod(dir.file("locked.dat").c_str(), 0), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  // Root may read anything: the open runs in a child as a user without rights.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(255);
    ::_exit(openstatus(dir.file("locked.dat")));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), EACCES);
}

// Reads n lines; every status and the longest line.
std::vector<int> statuses(const std::string& path, int n, int& longest) {
  std::vector<int> got;
  longest = 0;
  LineFile file{ShortText(path)};
  EXPECT_EQ(testing::statuscode(file.iostatus()), 0) << path;
  for (int i = 0; i < n; ++i) {
    ShortText line;
    file.fileline(line);
    got.push_back(testing::statuscode(file.iostatus()));
    if (line.length() > longest) longest = line.length();
  }
  file.fileclose();
  return got;
}

TEST(OddFiles, DevicesAndHugeFilesAreReadLineByLineWithoutEnd) {
  TempDir dir;
  {
    const int fd = ::open(dir.file("huge").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 2LL << 30), 0);  // 2 GiB of nothing on disk
    ::close(fd);
  }
  int longest = 0;
  // Each 0 byte ends an empty line: there is always another one.
  EXPECT_EQ(statuses("/dev/zero", 300, longest), std::vector<int>(300, 0));
  EXPECT_EQ(longest, 0);
  EXPECT_EQ(statuses(dir.file("huge"), 300, longest), std::vector<int>(300, 0));
  EXPECT_EQ(longest, 0);
  EXPECT_EQ(statuses("/dev/null", 2, longest), std::vector<int>(2, 99));
  // Random bytes: lines of at most 80, each ending well.
  for (int status : statuses("/dev/urandom", 300, longest)) EXPECT_TRUE(status == 0 || status == 96) << status;
  EXPECT_LE(longest, 80);
}

TEST(OddFiles, ADeviceWithNothingToReadFailsTheReadAtOnce) {
  // A terminal of our own that nobody types on.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  // In a child, so that a read that blocks ends in the alarm, not in a hang.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(5);
    LineFile file{ShortText(terminal)};
    if (testing::statuscode(file.iostatus()) != 0) ::_exit(100 + testing::statuscode(file.iostatus()) % 100);
    ShortText line = "old";
    file.fileline(line);
    ::_exit(line.empty() ? testing::statuscode(file.iostatus()) : 99);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(master);
  ASSERT_TRUE(WIFEXITED(status)) << "the read blocked";
  EXPECT_EQ(WEXITSTATUS(status), EAGAIN);
}

}  // namespace
}  // namespace quaywise
