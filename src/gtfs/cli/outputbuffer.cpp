/*
 * Gathers bytes in a fixed array of 64 KiB and hands them to write(2) when it is full or the
 * stream is flushed.
 */
#include "gtfs/cli/outputbuffer.h"

#include <unistd.h>

#include <cerrno>

namespace quaywise::gtfs {

OutputBuffer::OutputBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }

bool OutputBuffer::drain() {
  const char* p = pbase();
  // The first error sticks: later drains write nothing, drop what is buffered and report failure
  // again.
  while (p < pptr() && error_ == 0) {
    const ssize_t w = ::write(fd_, p, static_cast<std::size_t>(pptr() - p));
    if (w > 0) p += w;
    else if (w == 0) error_ = ENOSPC;
    else if (errno != EINTR) error_ = errno;
  }
  setp(buffer_, buffer_ + sizeof buffer_);
  return error_ == 0;
}

OutputBuffer::int_type OutputBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
  return traits_type::not_eof(c);
}

int OutputBuffer::sync() { return drain() ? 0 : -1; }

}  // namespace quaywise::gtfs
