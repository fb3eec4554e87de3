/*
 * Puts messages on standard error line by line, each through printable, either as one prefixed
 * message or as a stream buffer that gathers characters until a newline.
 */
#include "gtfs/cli/tell.h"

#include "text/printable.h"
#include "gtfs/read/error.h"

namespace quaywise::gtfs {

void tell(std::ostream& err, std::string_view message) {
  std::string out = "quaywise-gtfs: ";
  for (;;) {
    const std::size_t nl = message.find('\n');
    out += printable(message.substr(0, nl));
    out += '\n';
    if (nl == std::string_view::npos) break;
    // A message that ends in a newline leaves an empty rest, which becomes a blank line.
    message.remove_prefix(nl + 1);
  }
  err << out;
  if (!err) throw FeedError("standard error: cannot be written");
}

ShownLines::int_type ShownLines::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  xsputn(&ch, 1);
  return c;
}

std::streamsize ShownLines::xsputn(const char* s, std::streamsize n) {
  for (std::streamsize i = 0; i < n; ++i) {
    if (s[i] != '\n') {
      line_ += s[i];
      continue;
    }
    // One write for the line and its end: standard error is not buffered.
    std::string shown = printable(line_);
    shown += '\n';
    to_ << shown;
    line_.clear();
    // i counts the characters before this newline, so the short count tells the stream that the
    // write failed.
    if (!to_) return i;
  }
  return n;
}

void ShownLines::finish() {
  if (!line_.empty()) to_ << printable(line_);
  line_.clear();
  to_.flush();
}

}  // namespace quaywise::gtfs
