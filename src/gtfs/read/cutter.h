// Large tables cut into pieces that end where records end, so that threads
// can split them apart.
#pragma once

#include <string.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "gtfs/read/csv.h"

namespace quaywise::gtfs {

// A piece of the table that ends where a record does; line is its first.
struct Piece {
  std::string bytes;
  long line = 0;
};

class PieceSource : public ByteSource {
 public:
  explicit PieceSource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(char* buf, std::size_t n) override {
    const std::size_t k = std::min(n, bytes_.size() - at_);
    std::memcpy(buf, bytes_.data() + at_, k);
    at_ += k;
    return k;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

inline std::size_t newlines(const char* p, std::size_t n) {
  std::size_t count = 0;
  std::size_t i = 0;
#ifdef __SSE2__
  // Bytes of 0 or 1 summed in 8-bit lanes, at most 255 blocks at a time.
  const __m128i nl = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  while (i + 16 <= n) {
    __m128i sums = zero;
    for (int k = 0; k < 255 && i + 16 <= n; ++k, i += 16)
      sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), nl));
    const __m128i wide = _mm_sad_epu8(sums, zero);
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(wide)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(wide, 8)));
  }
#endif
  for (; i < n; ++i) count += p[i] == '\n' ? 1 : 0;
  return count;
}

// Cuts the table's bytes into pieces that end where a record ends, its
// quotes followed by the one rule of the reader (scanquoted).
class Cutter {
 public:
  // line: that of the source's first record; pieces of about pieceBytes.
  Cutter(std::unique_ptr<ByteSource> source, long line, std::size_t pieceBytes = 1 << 18)
      : source_(std::move(source)), pieceBytes_(pieceBytes), line_(line) {}
  // The next piece; false when nothing is left.
  bool cut(Piece& piece) {
    for (;;) {
      judge();
      const std::size_t n = pending_.size();
      std::size_t at = std::string::npos;
      if (eof_) at = n;
      else if (n >= pieceBytes_ && end_ != std::string::npos) at = end_;
      // A record longer than the reader takes goes whole to it, to be told:
      // what is held never grows past that.
      else if (n - (quoted_ ? quoteFrom_ : 0) > longestRecord + pieceBytes_) at = n;
      if (at != std::string::npos) {
        if (at == 0) return false;
        // The piece takes the buffer; what follows its end moves to a new one.
        piece.bytes.swap(pending_);
        pending_.assign(piece.bytes, at, std::string::npos);
        piece.bytes.resize(at);
        piece.line = line_;
        line_ += static_cast<long>(newlines(piece.bytes.data(), at));
        scanned_ -= at;
        if (quoted_) quoteFrom_ -= at;
        end_ = std::string::npos;
        return true;
      }
      const std::size_t old = pending_.size();
      pending_.resize(old + pieceBytes_);
      const std::size_t got = source_->read(pending_.data() + old, pieceBytes_);
      pending_.resize(old + got);
      if (got == 0) eof_ = true;
    }
  }

 private:
  // Follows the quotes of what was read since the last call; end_ becomes
  // the last record end outside quotes.
  void judge() {
    const char* d = pending_.data();
    const std::size_t n = pending_.size();
    std::size_t i = scanned_;
    while (i < n) {
      if (!quoted_) {
        const auto* q = static_cast<const char*>(std::memchr(d + i, '"', n - i));
        const std::size_t upto = q != nullptr ? static_cast<std::size_t>(q - d) : n;
        if (const auto* nl = static_cast<const char*>(::memrchr(d + i, '\n', upto - i)))
          end_ = static_cast<std::size_t>(nl - d) + 1;
        if (q == nullptr) {
          i = n;
          break;
        }
        if (opensquote(d, q)) {
          quoted_ = true;
          quoteFrom_ = upto;
        }
        i = upto + 1;
        continue;
      }
      const QuoteScan q = scanquoted(d, i, n, eof_, [](const char*, std::size_t) {});
      i = q.at;
      if (!q.closed) break;
      quoted_ = false;
    }
    scanned_ = i;
  }

  std::unique_ptr<ByteSource> source_;
  const std::size_t pieceBytes_;
  std::string pending_;
  std::size_t scanned_ = 0;
  std::size_t end_ = std::string::npos;
  bool quoted_ = false;
  std::size_t quoteFrom_ = 0;
  bool eof_ = false;
  long line_;
};

}  // namespace quaywise::gtfs
