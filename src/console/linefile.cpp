#include "console/linefile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>

namespace quaywise {

std::uint8_t iostatus = 0;
int ioerror = 0;

namespace {

struct LineFile {
  int fd = -1;
  int open = 0;
  // Bytes read ahead from the file; the logic still takes them one at a time.
  std::array<unsigned char, 4096> buffer{};
  std::size_t next = 0;
  std::size_t filled = 0;
  std::uint64_t taken = 0;
  std::string* tap = nullptr;
};

LineFile lineFile;

// A failure of the system: its number kept, and as the status word.
void failed(int err) {
  ioerror = err == 0 ? EIO : err;
  iostatus = static_cast<std::uint8_t>(err);
  if (iostatus == 0) iostatus = 1;
}

void clearstatus() {
  iostatus = 0;
  ioerror = 0;
}

// One byte of the file: 1 taken, 0 end of file, -1 a read error (in iostatus).
int takebyte(unsigned char& byte) {
  if (lineFile.next == lineFile.filled) {
    ssize_t n;
    do {
      n = ::read(lineFile.fd, lineFile.buffer.data(), lineFile.buffer.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      failed(errno);
      return -1;
    }
    if (n == 0) return 0;
    lineFile.next = 0;
    lineFile.filled = static_cast<std::size_t>(n);
  }
  byte = lineFile.buffer[lineFile.next++];
  ++lineFile.taken;
  if (lineFile.tap != nullptr) lineFile.tap->push_back(static_cast<char>(byte));
  return 1;
}

}  // namespace

void fileopen(const ShortText& name) {
  clearstatus();
  if (lineFile.open == 1) {
    iostatus = 254;
    return;
  }
  const std::string path = strrtrim(name).str();
  // Non-blocking, so that a FIFO without a writer cannot hold the open, and
  // kept so: a device with nothing to read (a terminal, say) fails the read
  // at once instead of holding the program. Plain files read as ever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    failed(errno);
    return;
  }
  struct stat st {};
  int refused = 0;
  if (::fstat(fd, &st) != 0) refused = errno;
  else if (S_ISDIR(st.st_mode)) refused = EISDIR;
  else if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) refused = ENXIO;
  if (refused != 0) {
    ::close(fd);
    failed(refused);
    return;
  }
  lineFile.fd = fd;
  lineFile.open = 1;
  lineFile.next = lineFile.filled = 0;
  lineFile.taken = 0;
  lineFile.tap = nullptr;
}

void fileline(ShortText& target) {
  clearstatus();
  target = ShortText();
  if (lineFile.open == 0) {
    iostatus = 98;
    return;
  }
  int taken = 0;
  for (;;) {
    unsigned char byte = 0;
    const int got = takebyte(byte);
    if (got < 0) return;
    if (got == 0) {
      iostatus = 99;
      return;
    }
    ++taken;
    if (byte == 13 || byte == 0) return;
    if (byte == 10) continue;
    target.append(byte);
    if (taken >= lineLimit) {
      iostatus = 96;
      return;
    }
  }
}

void fileclose() {
  clearstatus();
  if (lineFile.open == 0) {
    iostatus = 95;
    return;
  }
  if (::close(lineFile.fd) != 0) failed(errno);
  lineFile.fd = -1;
  lineFile.open = 0;
  lineFile.tap = nullptr;
  lineFile.next = lineFile.filled = 0;
}

std::uint64_t filetaken() { return lineFile.taken; }

LineSource linefilesource() {
  return [](ShortText& line) {
    fileline(line);
    return iostatus;
  };
}

void filetap(std::string* bytes) { lineFile.tap = lineFile.open == 1 ? bytes : nullptr; }

void resetlinefile() {
  if (lineFile.open == 1) ::close(lineFile.fd);
  lineFile = LineFile();
  clearstatus();
}

}  // namespace quaywise
