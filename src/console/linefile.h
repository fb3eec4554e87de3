// A text file read line by line, front to back: a reader that closes its
// file when it goes. Every operation leaves its outcome in iostatus().
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "text/shorttext.h"

namespace quaywise {

// The most bytes one read of a line takes (its line end included).
constexpr int lineLimit = 80;

// The outcome of an operation of a line file: success, one of the reader's
// own outcomes below, or else the system's error code.
enum class IoStatus : std::uint8_t {
  ok = 0,
  closedClose = 95,  // close while closed
  lineCut = 96,      // line cut at 80 bytes
  closedRead = 98,   // read while closed
  endOfFile = 99,
  openWhileOpen = 254,
};

// Where a reader takes its lines from: fills the line and gives the status,
// as fileline does. The viewer reads a line file; the check replays what
// it read once.
using LineSource = std::function<IoStatus(ShortText& line)>;

class LineFile {
 public:
  // A reader with no file open.
  LineFile() = default;
  // Opens the file, as fileopen does.
  explicit LineFile(const ShortText& name) { fileopen(name); }
  ~LineFile();
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  // Opens the file read-only; the name's trailing blanks are not part of it.
  void fileopen(const ShortText& name);
  // The next line into target, see the status.
  void fileline(ShortText& target);
  void fileclose();
  bool isopen() const { return fd_ >= 0; }

  IoStatus iostatus() const { return status_; }
  // The system's error number behind the last failure, 0 when iostatus
  // holds one of the reader's own outcomes (or success); only this one has
  // words from the system.
  int ioerror() const { return error_; }

  // How many bytes of the open file the reads have taken so far.
  std::uint64_t taken() const { return taken_; }
  // From now on every byte the reads take is also appended to bytes, until
  // called with nullptr or the file is closed.
  void tap(std::string* bytes) { tap_ = isopen() ? bytes : nullptr; }
  // This reader's lines, through fileline.
  LineSource source();

 private:
  void failed(int err);
  void clearstatus();
  int takebyte(unsigned char& byte);

  int fd_ = -1;
  IoStatus status_ = IoStatus::ok;
  int error_ = 0;
  // Bytes read ahead from the file; the logic still takes them one at a time.
  std::array<unsigned char, 4096> buffer_{};
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  std::uint64_t taken_ = 0;
  std::string* tap_ = nullptr;
};

}  // namespace quaywise
