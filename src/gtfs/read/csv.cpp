/*
 * Cuts a stream of bytes into records and hands out their fields as views, without copying where a
 * line has no quotes. next() tries scan() first, turns to quoted() when a quote turns up, and
 * calls fill() and starts the record again when the buffer ends too early. The views point into
 * the buffer or the scratch text, so they last only until the next record is read. header() has to
 * take the first record before columns can be found by name. Errors carry the line of the current
 * record, which is why line numbers are kept through blank lines and line breaks inside quotes.
 */
#include "gtfs/read/csv.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "gtfs/read/message.h"
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quaywise::gtfs {

// At least 16 bytes, because fill() grows the buffer by doubling: one of size 0 would stay at 0,
// and its empty read would pass for the end of the source.
CsvReader::CsvReader(std::unique_ptr<ByteSource> source, std::string name, std::size_t buffer)
    : source_(std::move(source)), name_(std::move(name)), buf_(std::max<std::size_t>(buffer, 16)) {}

// Drops the bytes before keepFrom and reads more behind the rest. The bytes may move, so pointers
// and views into the buffer are void afterwards.
bool CsvReader::fill(std::size_t keepFrom) {
  if (keepFrom > 0) {
    std::memmove(buf_.data(), buf_.data() + keepFrom, end_ - keepFrom);
    shifted_ += keepFrom;
    pos_ -= keepFrom;
    end_ -= keepFrom;
  }
  // Only reached when the kept record starts at offset 0 and fills the whole buffer, since
  // dropping bytes would have made room.
  if (end_ == buf_.size()) {
    // No real record is this long: a line without end, or a quote left
    // open, would take in the rest of the file.
    if (buf_.size() >= longestRecord)
      throw FeedError(name_, nextLine_, "",
                      "the record runs past " + std::to_string(longestRecord >> 20) +
                          " MiB, the longest a table may hold (a line without end, or a quoted field never closed?)");
    buf_.resize(std::min(buf_.size() * 2, longestRecord));
  }
  const std::size_t n = source_->read(buf_.data() + end_, buf_.size() - end_);
  // A short read is not the end; only a read of nothing is.
  if (n == 0) eof_ = true;
  end_ += n;
  return n > 0;
}

namespace {

// Bytes held, then a source's.
class RestSource : public ByteSource {
 public:
  RestSource(std::vector<char> head, std::unique_ptr<ByteSource> source)
      : head_(std::move(head)), source_(std::move(source)) {}
  // A call never joins the two parts, so the last read of the held bytes may be short, which a
  // caller must not take for the end.
  std::size_t read(char* buf, std::size_t n) override {
    if (at_ < head_.size()) {
      const std::size_t k = std::min(n, head_.size() - at_);
      std::memcpy(buf, head_.data() + at_, k);
      at_ += k;
      return k;
    }
    return source_ ? source_->read(buf, n) : 0;
  }

 private:
  std::vector<char> head_;
  std::size_t at_ = 0;
  std::unique_ptr<ByteSource> source_;
};

}  // namespace

// Hands over all that follows the current record: the bytes already buffered, then the source.
// This reader is left at its end, so next() returns false from here on.
std::unique_ptr<ByteSource> CsvReader::rest() {
  std::vector<char> head(buf_.begin() + static_cast<std::ptrdiff_t>(pos_), buf_.begin() + static_cast<std::ptrdiff_t>(end_));
  pos_ = end_ = 0;
  auto source = eof_ ? nullptr : std::move(source_);
  eof_ = true;
  return std::make_unique<RestSource>(std::move(head), std::move(source));
}

// Sets this reader up to go on with a table whose header another has read, sharing that header.
// Clearing first_ keeps next() from looking for a byte order mark in the middle of the data.
void CsvReader::follow(const CsvReader& other, long line) {
  header_ = other.header_;
  limit_ = other.limit_;
  nextLine_ = line;
  first_ = false;
}

// Splits the current line again without the limit. It needs the line still in the buffer, so it
// must come before the next call of next().
void CsvReader::whole() {
  if (limited_) split(lineBegin_, lineEnd_, 0);
  limited_ = false;
}

// Quotes have no meaning here. With most = 2, "a,b,c" gives a and b and the rest is dropped; with
// 0 there is no limit, as the size is at least 1 when compared. An empty range gives one empty
// field.
void splitfields(const char* p, const char* e, std::size_t most, std::vector<std::string_view>& fields) {
  // Fields are short: commas are found 16 bytes at a time rather than with
  // a memchr call for each.
  fields.clear();
  const char* start = p;
#ifdef __SSE2__
  const __m128i comma = _mm_set1_epi8(',');
  for (; e - p >= 16; p += 16) {
    auto bits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), comma)));
    while (bits != 0) {
      const char* c = p + __builtin_ctz(bits);
      fields.emplace_back(start, static_cast<std::size_t>(c - start));
      if (fields.size() == most) return;
      start = c + 1;
      // Clears the lowest set bit, which moves on to the next comma. start outlives the block, so
      // a field may span several.
      bits &= bits - 1;
    }
  }
#endif
  for (; p != e; ++p)
    if (*p == ',') {
      fields.emplace_back(start, static_cast<std::size_t>(p - start));
      if (fields.size() == most) return;
      start = p + 1;
    }
  fields.emplace_back(start, static_cast<std::size_t>(e - start));
}

void CsvReader::split(const char* p, const char* e, std::size_t most) { splitfields(p, e, most, fields_); }

// A record with quotes, which may run over several lines. False when the
// buffer ends before the record does and more can be read.
bool CsvReader::quoted(std::size_t& pos) {
  scratch_.clear();
  // Offsets rather than views, since scratch_ may move while it grows; the views are made once the
  // record is complete.
  bounds_.clear();
  const char* b = buf_.data();
  std::size_t i = pos;
  long lines = 0;
  bool done = false;
  while (!done) {
    const std::size_t start = scratch_.size();
    if (i < end_ && b[i] == '"') {
      const long opensOn = nextLine_ + lines;
      const QuoteScan q = scanquoted(b, i + 1, end_, eof_, [&](const char* p, std::size_t k) {
        lines += static_cast<long>(std::count(p, p + k, '\n'));
        scratch_.append(p, k);
      });
      if (!q.closed) {
        // pos and nextLine_ are still untouched, so the caller can fill the buffer and read the
        // record again from its start.
        if (!eof_) return false;
        recordLine_ = nextLine_;
        fields_.clear();
        const std::string what = "the quoted field that begins on line " + std::to_string(opensOn) + " is never closed";
        if (header_->empty()) failline(what);
        // Each finished field has left two bounds, so half their number is the index of the open
        // one: 4 bounds mean index 2, the third column.
        fail(static_cast<int>(bounds_.size() / 2), what);
      }
      i = q.at;
    }
    // Unquoted text, or what follows a closing quote, up to the next comma
    // or the end of the record.
    std::size_t upto = i;
    while (upto < end_ && b[upto] != ',' && b[upto] != '\n') ++upto;
    // Text after a closing quote joins the field, so "ab"c reads as abc.
    scratch_.append(b + i, upto - i);
    i = upto;
    if (i >= end_) {
      if (!eof_) return false;
      done = true;
    } else {
      done = b[i] == '\n';
      lines += done ? 1 : 0;
      ++i;
    }
    std::size_t stop = scratch_.size();
    if (done && stop > start && scratch_[stop - 1] == '\r') --stop;
    bounds_.push_back(start);
    bounds_.push_back(stop);
  }
  recordLine_ = nextLine_;
  nextLine_ += lines == 0 ? 1 : lines;
  pos = i;
  fields_.clear();
  for (std::size_t k = 0; k < bounds_.size(); k += 2)
    fields_.emplace_back(scratch_.data() + bounds_[k], bounds_[k + 1] - bounds_[k]);
  return true;
}

// Stops at the first newline or quote, whichever comes first; with neither, both pointers are
// null. Commas past the limit are not recorded, but the search for the end goes on. The third
// value is where the text after the last recorded comma begins.
LineScan scanline(const char* p, const char* end, std::size_t most, std::vector<std::string_view>& fields) {
  fields.clear();
  if (most == 0) most = fields.max_size();
  const char* start = p;
  auto comma = [&](const char* c) {
    fields.emplace_back(start, static_cast<std::size_t>(c - start));
    start = c + 1;
  };
#ifdef __SSE2__
  const __m128i newline = _mm_set1_epi8('\n'), quotes = _mm_set1_epi8('"'), commas = _mm_set1_epi8(',');
  for (; end - p >= 16; p += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto n = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, newline)));
    // Keeps the bits below the lowest newline: n = 0b1000 gives 0b0111. Commas and quotes of the
    // following line are masked out this way.
    const unsigned before = n != 0 ? (n & (0u - n)) - 1 : 0xFFFFu;
    const auto q = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, quotes))) & before;
    auto c = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, commas))) & before;
    if (q != 0) c &= (q & (0u - q)) - 1;
    for (; c != 0 && fields.size() < most; c &= c - 1) comma(p + __builtin_ctz(c));
    if (q != 0) return {nullptr, p + __builtin_ctz(q), start};
    if (n != 0) return {p + __builtin_ctz(n), nullptr, start};
  }
#endif
  for (; p < end; ++p) {
    if (*p == '\n') return {p, nullptr, start};
    if (*p == '"') return {nullptr, p, start};
    if (*p == ',' && fields.size() < most) comma(p);
  }
  return {nullptr, nullptr, start};
}

// A line without quotes: its commas (as many as the limit asks for) and
// its end, in one pass.
CsvReader::Scan CsvReader::scan(const char* b, const char*& e) {
  const char* const end = buf_.data() + end_;
  const LineScan l = scanline(b, end, limit_, fields_);
  if (l.quote != nullptr) return Scan::quote;
  if (l.nl == nullptr && !eof_) return Scan::more;
  e = l.nl != nullptr ? l.nl : end;
  const char* le = e;
  if (le > b && le[-1] == '\r') --le;
  if (le == b) return Scan::blank;
  const char* const start = std::min(l.last, le);
  // No comma closes the last field, so it is added here, unless the limit is already reached.
  if (limit_ == 0 || fields_.size() < limit_) fields_.emplace_back(start, static_cast<std::size_t>(le - start));
  lineBegin_ = b;
  lineEnd_ = le;
  limited_ = limit_ != 0;
  return Scan::line;
}

bool CsvReader::next() {
  for (;;) {
    if (first_) {
      while (end_ - pos_ < 3 && !eof_) fill(pos_);
      if (end_ - pos_ >= 3 && std::memcmp(buf_.data() + pos_, "\xEF\xBB\xBF", 3) == 0) pos_ += 3;
      first_ = false;
    }
    if (pos_ >= end_) {
      if (eof_) return false;
      fill(pos_);
      continue;
    }
    const char* b = buf_.data() + pos_;
    const char* e = nullptr;
    const Scan got = scan(b, e);
    if (got == Scan::more) {
      fill(pos_);
      continue;
    }
    if (got == Scan::quote) {
      // Works on a copy, so that pos_ stays at the record's start and fill() keeps all of it.
      std::size_t p = pos_;
      if (!quoted(p)) {
        fill(pos_);
        continue;
      }
      pos_ = p;
      // A quoted record is always split in full, so whole() must find nothing to do.
      lineBegin_ = lineEnd_ = nullptr;
      limited_ = false;
      if (fields_.size() == 1 && fields_[0].empty()) continue;
      return true;
    }
    recordLine_ = nextLine_++;
    // Steps over the newline, which the last line of a file may lack.
    pos_ = static_cast<std::size_t>(e - buf_.data()) + (e < buf_.data() + end_ ? 1 : 0);
    if (got == Scan::blank) continue;
    return true;
  }
}

bool CsvReader::header() {
  if (!next()) return false;
  std::vector<std::string> header;
  // The set holds views into the current record, which stay good because nothing is read inside
  // the loop. Blank names may repeat.
  std::unordered_set<std::string_view> named;
  for (std::string_view f : fields_) {
    while (!f.empty() && (f.front() == ' ' || f.front() == '\t')) f.remove_prefix(1);
    while (!f.empty() && (f.back() == ' ' || f.back() == '\t')) f.remove_suffix(1);
    // A file whose lines end with CR alone reads as one line.
    if (f.find('\r') != std::string_view::npos)
      failline("the lines end with CR alone; they must end with LF or CR LF");
    if (!f.empty() && !named.insert(f).second) failline("the column " + gtfs::quoted(f) + " is named twice");
    header.emplace_back(f);
  }
  header_ = std::make_shared<const std::vector<std::string>>(std::move(header));
  return true;
}

// Returns -1 for a missing column. The search is linear, so look a column up once before the loop
// over the records.
int CsvReader::column(std::string_view name) const {
  const std::vector<std::string>& header = *header_;
  for (std::size_t i = 0; i < header.size(); ++i)
    if (header[i] == name) return static_cast<int>(i);
  return -1;
}

int CsvReader::required(std::string_view name) const {
  const int c = column(name);
  if (c < 0) throw FeedError(name_, 1, "", "the required column " + std::string(name) + " is missing");
  return c;
}

std::string textfault(std::string_view field) {
  if (field.size() > longestText)
    return std::to_string(field.size()) + " bytes, longer than the " + std::to_string(longestText) +
           " a text field may have";
  const std::size_t bad = badutf8(field);
  // The offset counts from 0 and the message from 1: a fault at offset 4 is reported as byte 5.
  if (bad != std::string_view::npos) return "invalid UTF-8 (byte " + std::to_string(bad + 1) + " of the field)";
  return {};
}

std::string_view CsvReader::text(int index) const {
  const std::string_view f = field(index);
  if (const std::string fault = textfault(f); !fault.empty()) fail(index, fault);
  return f;
}

std::string_view CsvReader::kept(int index) {
  const std::string_view f = text(index);
  // The total runs over all columns and records of this reader, and a repeated text counts each
  // time.
  keptText_ += f.size();
  if (keptText_ > mostKeptText)
    fail(index, "the texts of " + name_ + " run past " + std::to_string(mostKeptText >> 20) +
                    " MiB, the most the import keeps of it");
  return f;
}

// Always throws. An index past the header is named by its place, so index 7 in a table of five
// columns reads "number 8".
void CsvReader::fail(int index, const std::string& what) const {
  std::string col = index >= 0 && static_cast<std::size_t>(index) < header_->size()
                        ? (*header_)[static_cast<std::size_t>(index)]
                        : "number " + std::to_string(index + 1);
  throw FeedError(name_, recordLine_, col, what);
}

void CsvReader::failline(const std::string& what) const {
  throw FeedError(name_, recordLine_, "", what);
}

}  // namespace quaywise::gtfs
