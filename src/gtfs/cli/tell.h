// The import's messages on standard error: feed text in them never
// reaches the terminal as a control.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace quaywise::gtfs {

// "quaywise-gtfs: MESSAGE" and a line end; every line of it as printable
// shows it. A message that cannot be written throws FeedError.
void tell(std::ostream& err, std::string_view message);

// A stream's lines passed on to another, each once it is whole and as
// printable shows it; what is left of a last line when finish() is called.
class ShownLines : public std::streambuf {
 public:
  explicit ShownLines(std::ostream& to) : to_(to) {}
  ShownLines(const ShownLines&) = delete;
  ShownLines& operator=(const ShownLines&) = delete;
  ~ShownLines() override { finish(); }
  void finish();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  std::ostream& to_;
  std::string line_;
};

}  // namespace quaywise::gtfs
