// The one error of the import: a broken feed, a failed read or write.
#pragma once

#include <stdexcept>
#include <string>

namespace quaywise::gtfs {

// The one message the import gives, and for a fault of a table where it
// is: its file, its line (0: none) and its column (empty: none), told as
// "stops.txt:4: column stop_name: what is wrong".
class FeedError : public std::runtime_error {
 public:
  explicit FeedError(const std::string& what) : std::runtime_error(what) {}
  FeedError(const std::string& file, long line, const std::string& column, const std::string& what)
      : std::runtime_error(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " +
                           (column.empty() ? std::string() : "column " + column + ": ") + what),
        file_(file), line_(line), column_(column) {}

  const std::string& file() const { return file_; }
  long line() const { return line_; }
  const std::string& column() const { return column_; }

 private:
  std::string file_;
  long line_ = 0;
  std::string column_;
};

}  // namespace quaywise::gtfs
