// A table read in pieces by several threads, the results of the pieces
// taken in the table's order.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gtfs/read/csv.h"
#include "gtfs/read/cutter.h"
#include "gtfs/read/pipeline.h"

namespace quaywise::gtfs {

// How many threads split a table's pieces.
struct Split {
  // Tables of at least this many bytes are split by several; a smaller
  // one by one.
  std::uint64_t from = 4u << 20;
  std::size_t pieceBytes = 1 << 18;
  std::size_t workers = cores();

  // Up to 4, never more than the machine has.
  static std::size_t cores() { return std::min<std::size_t>(4, std::max(1u, std::thread::hardware_concurrency())); }
  // Whether a table of size bytes is split by several threads.
  bool pieces(std::uint64_t size) const { return size >= from && workers > 1; }
};

// Reads the records left in a table (its header read) in pieces that end
// where records end, each piece parsed by one of several threads, taking
// them in turn. parse reads the records of a CsvReader over one piece (or
// the piece itself) into a result, which may be one handed back and must
// be cleared first. The results come in the table's order; what parse or
// the reading throws reaches the caller after the results of the pieces
// before it.
template <typename Result>
class PieceReader {
 public:
  using Parse = std::function<void(CsvReader&, Result&)>;
  using ParsePiece = std::function<void(const Piece&, Result&)>;

  PieceReader(CsvReader& table, std::size_t workers, Parse parse, std::size_t pieceBytes = Split().pieceBytes)
      : PieceReader(table, workers, ParsePiece([&table, parse = std::move(parse)](const Piece& piece, Result& out) {
                      CsvReader r(std::make_unique<PieceSource>(piece.bytes), table.name());
                      r.follow(table, piece.line);
                      parse(r, out);
                    }),
                    pieceBytes) {}
  PieceReader(CsvReader& table, std::size_t workers, ParsePiece parse, std::size_t pieceBytes = Split().pieceBytes)
      : parse_(std::move(parse)), count_(std::max<std::size_t>(1, workers)), turns_(count_),
        cutter_(table.rest(), table.nextline(), pieceBytes), pieces_(count_) {
    try {
      for (std::size_t k = 0; k < count_; ++k)
        workers_.push_back(std::make_unique<Pipeline<Parsed>>(ahead, [this, k](Parsed& p) { return produce(k, p); }));
    } catch (...) {
      stop();
      throw;
    }
  }
  ~PieceReader() { stop(); }
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;

  // The next piece's result, until the next call; nullptr at the end.
  Result* next() {
    if (!workers_[at_ % count_]->next(current_)) return nullptr;
    ++at_;
    return &current_.result;
  }

 private:
  struct Parsed {
    Result result;
    bool filled = false;
    bool empty() const { return !filled; }
  };

  // Ends the workers, also those waiting for their turn.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stopped_ = true;
    }
    wakeall();
    workers_.clear();
  }
  void wakeall() {
    for (std::condition_variable& t : turns_) t.notify_all();
  }

  // Worker k cuts every count_-th piece and parses it.
  bool produce(std::size_t k, Parsed& out) {
    // An item handed back holds an earlier piece's result.
    out.filled = false;
    Piece& piece = pieces_[k];
    {
      std::unique_lock<std::mutex> lock(m_);
      turns_[k].wait(lock, [&] { return stopped_ || over_ || turn_ % count_ == k; });
      if (stopped_ || over_) return false;
      bool got = false;
      try {
        got = cutter_.cut(piece);
      } catch (...) {
        over_ = true;
        wakeall();
        throw;
      }
      if (got) ++turn_;
      else over_ = true;
      // Only the worker whose turn it is now, unless all are done.
      if (got) turns_[turn_ % count_].notify_one();
      else wakeall();
      if (!got) return false;
    }
    parse_(piece, out.result);
    out.filled = true;
    return true;
  }

  // Results a worker may hold ready: the others go on while the caller is
  // busy with something else, such as reading the smaller tables.
  static constexpr std::size_t ahead = 2;
  const ParsePiece parse_;
  // Fixed before any worker starts: workers_ grows while the first ones
  // already wait for their turn.
  const std::size_t count_;
  std::mutex m_;
  std::vector<std::condition_variable> turns_;  // one for each worker, waiting for its turn
  std::size_t turn_ = 0;
  bool over_ = false;
  bool stopped_ = false;
  Cutter cutter_;
  std::vector<Piece> pieces_;
  Parsed current_;
  std::size_t at_ = 0;
  std::vector<std::unique_ptr<Pipeline<Parsed>>> workers_;  // last: their threads use the rest
};

}  // namespace quaywise::gtfs
