// Streaming reader of the CSV tables of a GTFS feed: one record at a time
// from a byte source, fields as views into its buffer.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.h"
#include "gtfs/read/error.h"

namespace quaywise::gtfs {

// The longest record a table may hold (a line, or the lines of a record
// whose quoted fields hold line breaks) and the longest field the import
// keeps as text (ids, names, headsigns, platforms): real ones are a few
// hundred bytes at most; these keep the memory a feed can take small.
constexpr std::size_t longestRecord = 1u << 20;
constexpr std::size_t longestText = 4096;

// What is wrong with a field read as text: longer than longestText or not
// UTF-8; empty when nothing.
std::string textfault(std::string_view field);

// The most text the import keeps of a table it keeps every row of
// (stops.txt, routes.txt): real ones keep a few MiB, and many long names
// would otherwise take any memory the lengths allow.
constexpr std::size_t mostKeptText = 64u << 20;
// The most text of the headsigns of the trips and of their calls (and the
// calls' tracks), each kept once: real feeds have a few thousand.
constexpr std::size_t mostHeadsignText = 16u << 20;

// Where bytes come from: a file, a zip member, a thread filling buffers.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to n bytes into buf; 0 only at the end. Throws FeedError.
  virtual std::size_t read(char* buf, std::size_t n) = 0;
};

// The tables' one quote rule. A field that begins with a quote is quoted:
// inside it two quotes stand for one and a lone quote closes it; what
// follows the closing quote up to the comma or the line end is text of the
// field too. A quote anywhere else is text.
inline bool opensquote(const char* begin, const char* quote) {
  return quote == begin || quote[-1] == ',' || quote[-1] == '\n';
}

// Follows a quoted field of d[0, n) from i (past its opening quote, or
// where an earlier call stopped), handing its text to text(p, k) piece by
// piece. closed: at is just past the closing quote. Else at is where to go
// on once more bytes follow (a quote at the end may be the first of two);
// with final set none follow, and the field is never closed.
struct QuoteScan {
  std::size_t at;
  bool closed;
};
template <typename Text>
QuoteScan scanquoted(const char* d, std::size_t i, std::size_t n, bool final, Text text) {
  for (;;) {
    const auto* q = static_cast<const char*>(std::memchr(d + i, '"', n - i));
    const std::size_t k = q != nullptr ? static_cast<std::size_t>(q - d) : n;
    if (k > i) text(d + i, k - i);
    if (q == nullptr) return {n, false};
    if (k + 1 < n && d[k + 1] == '"') {
      text(d + k, 1);
      i = k + 2;
      continue;
    }
    if (k + 1 == n && !final) return {k, false};
    return {k + 1, true};
  }
}

// The fields of a line without quotes, [p, e) without its line end: the
// first most of them (0: all).
void splitfields(const char* p, const char* e, std::size_t most, std::vector<std::string_view>& fields);

// One pass over a line from p, 16 bytes at a time: its fields as far as
// most of them (0: all), each ended by a comma; the field after the last
// comma begins at last. nl is the line's newline, nullptr when end comes
// first; quote the first quote before it, nullptr when there is none (the
// fields are then those before it).
struct LineScan {
  const char* nl;
  const char* quote;
  const char* last;
};
LineScan scanline(const char* p, const char* end, std::size_t most, std::vector<std::string_view>& fields);

class CsvReader {
 public:
  // buffer: the bytes read at a time, more when a record needs more.
  CsvReader(std::unique_ptr<ByteSource> source, std::string name, std::size_t buffer = 1 << 16);

  // Reads the header line; false for an empty file.
  bool header();
  // The index of a column of the header, -1 when absent.
  int column(std::string_view name) const;
  // Like column, but a missing column is a broken feed.
  int required(std::string_view name) const;

  // The next record; false at the end. Blank lines are skipped.
  bool next();
  // A field of the current record; empty when the record is short.
  std::string_view field(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < fields_.size() ? fields_[static_cast<std::size_t>(index)]
                                                                          : std::string_view();
  }
  // Splits only the first n fields of plain records (0: all) until whole()
  // asks for the rest of the current one.
  void limit(std::size_t n) { limit_ = n; }
  void whole();
  // The bytes of the current record when it had no quotes (every field is a
  // view into them), else empty.
  std::string_view raw() const {
    return lineBegin_ == nullptr ? std::string_view()
                                 : std::string_view(lineBegin_, static_cast<std::size_t>(lineEnd_ - lineBegin_));
  }
  // A field kept as text: well-formed UTF-8 of at most longestText bytes.
  std::string_view text(int index) const;
  // The same for a table whose rows are all kept: the texts kept so far come
  // to at most mostKeptText bytes.
  std::string_view kept(int index);
  // The line on which the current record begins (the header is line 1).
  long line() const { return recordLine_; }
  const std::string& name() const { return name_; }
  const std::vector<std::string>& columns() const { return *header_; }

  // The bytes not yet read, then the rest of the source; the reader reads
  // nothing more.
  std::unique_ptr<ByteSource> rest();
  // Reads records that follow those of another reader (line is the first
  // one's): its header and its limit, no byte order mark.
  void follow(const CsvReader& other, long line);
  long nextline() const { return nextLine_; }
  // The bytes of the source taken so far, through the current record.
  std::size_t offset() const { return shifted_ + pos_; }

  // "stops.txt:4: column stop_name: what is wrong".
  [[noreturn]] void fail(int index, const std::string& what) const;
  [[noreturn]] void failline(const std::string& what) const;

 private:
  enum class Scan { line, blank, quote, more };
  bool fill(std::size_t keepFrom);
  Scan scan(const char* b, const char*& e);
  bool quoted(std::size_t& pos);
  void split(const char* p, const char* e, std::size_t most);

  std::unique_ptr<ByteSource> source_;
  std::string name_;
  std::size_t keptText_ = 0;
  std::vector<char> buf_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::size_t shifted_ = 0;  // bytes dropped from the buffer's front
  bool eof_ = false;
  bool first_ = true;
  long nextLine_ = 1;
  long recordLine_ = 0;
  std::vector<std::string_view> fields_;
  // Shared with the readers that follow this one.
  std::shared_ptr<const std::vector<std::string>> header_ = std::make_shared<const std::vector<std::string>>();
  std::string scratch_;
  std::vector<std::size_t> bounds_;
  std::size_t limit_ = 0;
  const char* lineBegin_ = nullptr;
  const char* lineEnd_ = nullptr;
  bool limited_ = false;
};

}  // namespace quaywise::gtfs
