// Standard output as quaywise-gtfs writes it.
#pragma once

#include <streambuf>

namespace quaywise::gtfs {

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
