// quaywise-gtfs: the command line and its three commands.
#pragma once

#include <iosfwd>
#include <streambuf>

namespace quaywise::gtfs {

// Exit status: 0 written, 1 the feed or a write failed or nothing can be
// written, 2 the command line is wrong.
int runcommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

const char* gtfsusage();

// A stream buffer over a file descriptor that keeps the error number of the
// first write that failed.
class OutputBuffer : public std::streambuf {
 public:
  explicit OutputBuffer(int fd);
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool drain();
  int fd_;
  int error_ = 0;
  char buffer_[1 << 16];
};

}  // namespace quaywise::gtfs
