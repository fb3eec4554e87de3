#include "console/linefile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quaywise {

LineFile::~LineFile() {
  if (isopen()) ::close(fd_);
}

// A failure of the system: its number kept, and as the status word.
void LineFile::failed(int err) {
  error_ = err == 0 ? EIO : err;
  const auto code = static_cast<std::uint8_t>(err);
  status_ = static_cast<IoStatus>(code == 0 ? 1 : code);
}

void LineFile::clearstatus() {
  status_ = IoStatus::ok;
  error_ = 0;
}

// One byte of the file: 1 taken, 0 end of file, -1 a read error (in the status).
int LineFile::takebyte(unsigned char& byte) {
  if (next_ == filled_) {
    ssize_t n;
    do {
      n = ::read(fd_, buffer_.data(), buffer_.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      failed(errno);
      return -1;
    }
    if (n == 0) return 0;
    next_ = 0;
    filled_ = static_cast<std::size_t>(n);
  }
  byte = buffer_[next_++];
  ++taken_;
  if (tap_ != nullptr) tap_->push_back(static_cast<char>(byte));
  return 1;
}

void LineFile::fileopen(const ShortText& name) {
  clearstatus();
  if (isopen()) {
    status_ = IoStatus::openWhileOpen;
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
  fd_ = fd;
  next_ = filled_ = 0;
  taken_ = 0;
  tap_ = nullptr;
}

void LineFile::fileline(ShortText& target) {
  clearstatus();
  target = ShortText();
  if (!isopen()) {
    status_ = IoStatus::closedRead;
    return;
  }
  int taken = 0;
  for (;;) {
    unsigned char byte = 0;
    const int got = takebyte(byte);
    if (got < 0) return;
    if (got == 0) {
      status_ = IoStatus::endOfFile;
      return;
    }
    ++taken;
    if (byte == 13 || byte == 0) return;
    if (byte == 10) continue;
    target.append(byte);
    if (taken >= lineLimit) {
      status_ = IoStatus::lineCut;
      return;
    }
  }
}

void LineFile::fileclose() {
  clearstatus();
  if (!isopen()) {
    status_ = IoStatus::closedClose;
    return;
  }
  if (::close(fd_) != 0) failed(errno);
  fd_ = -1;
  tap_ = nullptr;
  next_ = filled_ = 0;
}

LineSource LineFile::source() {
  return [this](ShortText& line) {
    fileline(line);
    return status_;
  };
}

}  // namespace quaywise
