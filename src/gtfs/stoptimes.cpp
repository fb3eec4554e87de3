#include "gtfs/stoptimes.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "gtfs/dates.h"
#include "gtfs/fields.h"
#include "gtfs/cutter.h"
#include "gtfs/pipeline.h"
#include "gtfs/rowbatch.h"

namespace quaywise::gtfs {

namespace {

// The columns of stop_times.txt that the import reads, in slot order.
enum Slot { sTrip, sSeq, sStop, sDep, sArr, sPick, sDrop, sHead, sTrack, slots };
using Columns = std::array<int, slots>;

const char* const requiredColumns[] = {"trip_id", "stop_sequence", "stop_id", "departure_time", "arrival_time"};

bool hasrequired(const CsvReader& r) {
  for (const char* c : requiredColumns)
    if (r.column(c) < 0) return false;
  return true;
}

// Throws for a missing required column.
Columns findcolumns(const CsvReader& r) {
  Columns c{};
  for (int s = sTrip; s <= sArr; ++s) c[static_cast<std::size_t>(s)] = r.required(requiredColumns[s]);
  c[sPick] = r.column("pickup_type");
  c[sDrop] = r.column("drop_off_type");
  c[sHead] = r.column("stop_headsign");
  c[sTrack] = r.column("track");
  return c;
}

// Most rows are at other stops: a small index of the wanted ones alone,
// and before it a sieve on the length and the last byte of the id.
class StopSieve {
 public:
  StopSieve(const Stops& stops, const std::vector<char>& wanted) : sieve_(64 * 256, false) {
    for (std::size_t i = 0; i < wanted.size(); ++i)
      if (wanted[i] != 0) {
        index_.add(stops.list[i].id);
        stops_.push_back(static_cast<int>(i));
        sieve_[at(stops.list[i].id)] = true;
      }
  }
  bool wants(std::string_view id) const { return sieve_[at(id)] && index_.find(id) >= 0; }
  // The stop of a wanted id.
  int stop(std::string_view id) const { return stops_[static_cast<std::size_t>(index_.find(id))]; }

 private:
  static std::size_t at(std::string_view id) {
    return (id.size() % 64) * 256 + (id.empty() ? 0 : static_cast<unsigned char>(id.back()));
  }
  StringIndex index_;
  std::vector<int> stops_;
  std::vector<bool> sieve_;
};

constexpr std::size_t rowsPerBatch = 8192;
// A batch closes past this many bytes, so that long rows cost no more than
// short ones.
constexpr std::size_t batchBytes = 1 << 20;
constexpr std::size_t batchesAhead = 6;

// Splits the table's records into batches: rows at other stops only up to
// their times, the fields the import reads of the others.
class Splitter {
 public:
  Splitter(CsvReader& r, const Columns& columns, const StopSieve& sieve) : r_(r), columns_(columns), sieve_(sieve) {}
  // Fills a batch (with every record left, when all); false at the end of
  // the table.
  bool fill(RowBatch& b, bool all = false) {
    b.clear();
    while (all || (b.size() < rowsPerBatch && b.bytes.size() < batchBytes)) {
      if (!pending_) {
        if (!r_.next()) return false;
        kept_ = sieve_.wants(r_.field(columns_[sStop]));
        if (kept_) r_.whole();
        pending_ = true;
      }
      if (!copy(b)) break;
      pending_ = false;
    }
    return true;
  }

 private:
  std::string_view slot(int s) const {
    return s <= sArr || kept_ ? r_.field(columns_[static_cast<std::size_t>(s)]) : std::string_view();
  }
  // The current record into the batch; false when it does not fit there.
  bool copy(RowBatch& b) const {
    // A plain line is copied once, as far as its last field read, its fields
    // found in the copy.
    const std::string_view raw = r_.raw();
    std::size_t need = 0;
    for (int s = 0; s < slots; ++s) {
      const std::string_view f = slot(s);
      if (f.empty()) continue;
      need = raw.empty() ? need + f.size() : std::max<std::size_t>(need, static_cast<std::size_t>(f.data() + f.size() - raw.data()));
    }
    if (!b.fits(need)) {
      if (!b.empty()) return false;
      r_.failline("the row is too long to be read (" + std::to_string(need) + " bytes of fields)");
    }
    const std::size_t k = b.at.size();
    b.at.resize(k + 2 * slots);
    std::uint32_t* at = b.at.data() + k;
    const std::uint32_t base = raw.empty() ? 0 : b.append(raw.substr(0, need));
    for (int s = 0; s < slots; ++s, at += 2) {
      const std::string_view f = slot(s);
      if (f.empty()) {
        at[0] = at[1] = 0;
        continue;
      }
      at[0] = raw.empty() ? b.append(f) : base + static_cast<std::uint32_t>(f.data() - raw.data());
      at[1] = static_cast<std::uint32_t>(f.size());
    }
    b.lines.push_back(r_.line());
    b.kept.push_back(kept_ ? 1 : 0);
    return true;
  }

  CsvReader& r_;
  const Columns& columns_;
  const StopSieve& sieve_;
  bool pending_ = false;
  bool kept_ = false;
};

// Splits pieces of the table in several threads, taking them in turn, and
// hands their rows over in the table's order.
class ParallelSplit {
 public:
  ParallelSplit(CsvReader& table, const Columns& columns, const StopSieve& sieve, std::size_t workers)
      : table_(table), columns_(columns), sieve_(sieve), count_(workers), cutter_(table.rest(), table.nextline()), pieces_(workers) {
    try {
      for (std::size_t k = 0; k < workers; ++k)
        workers_.push_back(std::make_unique<Pipeline<Parsed>>(1, [this, k](Parsed& p) { return produce(k, p); }));
    } catch (...) {
      stop();
      throw;
    }
  }
  ~ParallelSplit() { stop(); }
  ParallelSplit(const ParallelSplit&) = delete;
  ParallelSplit& operator=(const ParallelSplit&) = delete;

  // The next batch in order; nullptr at the end.
  const RowBatch* next() {
    if (!workers_[at_ % workers_.size()]->next(current_)) return nullptr;
    ++at_;
    return &current_.rows;
  }

 private:
  // Ends the workers, also those waiting for their turn.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stopped_ = true;
    }
    cv_.notify_all();
    workers_.clear();
  }
  struct Parsed {
    RowBatch rows;
    bool filled = false;
    bool empty() const { return !filled; }
  };
  bool produce(std::size_t k, Parsed& out) {
    Piece& piece = pieces_[k];
    {
      std::unique_lock<std::mutex> lock(m_);
      cv_.wait(lock, [&] { return stopped_ || over_ || turn_ % count_ == k; });
      if (stopped_ || over_) return false;
      bool got = false;
      try {
        got = cutter_.cut(piece);
      } catch (...) {
        over_ = true;
        cv_.notify_all();
        throw;
      }
      if (!got) over_ = true;
      else ++turn_;
      cv_.notify_all();
      if (!got) return false;
    }
    CsvReader r(std::make_unique<PieceSource>(piece.bytes), table_.name());
    r.follow(table_, piece.line);
    Splitter(r, columns_, sieve_).fill(out.rows, true);
    out.filled = true;
    return true;
  }

  const CsvReader& table_;
  const Columns& columns_;
  const StopSieve& sieve_;
  // The number of workers, fixed before any starts: workers_ grows while the
  // first ones already wait for their turn.
  const std::size_t count_;
  std::mutex m_;
  std::condition_variable cv_;
  std::size_t turn_ = 0;
  bool over_ = false;
  bool stopped_ = false;
  Cutter cutter_;
  std::vector<Piece> pieces_;
  Parsed current_;
  std::size_t at_ = 0;
  std::vector<std::unique_ptr<Pipeline<Parsed>>> workers_;  // last: their threads use the rest
};

// The rows of the batches as calls and as the ends of their trips.
class CallReader {
 public:
  CallReader(const CsvReader& r, const Columns& columns, const Stops& stops, const StopSieve& sieve, Trips& trips,
             StringIndex& texts)
      : name_(r.name()), header_(r.columns()), columns_(columns), stops_(stops), sieve_(sieve), trips_(trips),
        texts_(texts) {}

  void take(const RowBatch& b, std::vector<Call>& calls) {
    // The trips kept before the first row are those whose ends are needed;
    // the rows of others at other stops are only judged.
    if (!started_) {
      ends_ = trips_.size();
      for (std::size_t t = 0; t < ends_; ++t) endsBits_[quick(trips_.index.key(static_cast<int>(t)))] = true;
    }
    started_ = true;
    b_ = &b;
    for (row_ = 0; row_ < b.size(); ++row_) {
      const bool kept = b.kept[row_] != 0;
      int trip = kept || (ends_ > 0 && endsBits_[quick(field(sTrip))]) ? tripof(field(sTrip)) : -1;
      const long seq = sequence();
      if (kept && trip < 0) {
        // A trip with a call at a chosen stop is kept from here on.
        trip = lastIndex_ = trips_.keep(field(sTrip), "stop_times.txt", line());
      }
      if (trip >= 0 && static_cast<std::size_t>(trip) < ends_) noteends(trips_[trip], seq);
      if (kept) calls.push_back(call(trip, seq));
    }
  }

 private:
  std::string_view field(int slot) const {
    return b_->field(row_, static_cast<std::size_t>(slot), static_cast<std::size_t>(slots));
  }
  long line() const { return b_->lines[row_]; }

  [[noreturn]] void fail(int slot, const std::string& what) const {
    const int c = columns_[static_cast<std::size_t>(slot)];
    throw FeedError(name_ + ":" + std::to_string(line()) + ": column " +
                    (c >= 0 && static_cast<std::size_t>(c) < header_.size() ? header_[static_cast<std::size_t>(c)]
                                                                              : std::string("?")) +
                    ": " + what);
  }
  std::string_view text(int slot) const {
    const std::string_view f = field(slot);
    const std::size_t bad = badutf8(f);
    if (bad != std::string_view::npos) fail(slot, "invalid UTF-8 (byte " + std::to_string(bad + 1) + " of the field)");
    return f;
  }
  int time(int slot) const {
    const int t = parsetime(field(slot));
    if (t == -2) fail(slot, quoted(field(slot)) + " is not a time (H:MM:SS)");
    return t;
  }
  // pickup_type, drop_off_type: false for 1 (none), true for blank, 0, 2, 3.
  bool allowed(int slot) const {
    const long v = parsenumber(field(slot));
    if (v == -1) return true;
    if (v < 0 || v > 3) fail(slot, quoted(field(slot)) + " is not 0, 1, 2 or 3");
    return v != 1;
  }
  long sequence() const {
    const long seq = parsenumber(field(sSeq));
    if (seq < 0) fail(sSeq, quoted(field(sSeq)) + " is not a stop sequence (a number from 0)");
    return seq;
  }
  // A few bits of an id, to pass over most trips without looking them up.
  static std::size_t quick(std::string_view id) {
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, id.data(), std::min<std::size_t>(id.size(), 8));
    if (id.size() > 8) std::memcpy(&b, id.data() + id.size() - std::min<std::size_t>(id.size() - 8, 8), std::min<std::size_t>(id.size() - 8, 8));
    return static_cast<std::size_t>(((a ^ (b * 31) ^ id.size()) * 0x9E3779B97F4A7C15ull) >> 48);
  }
  // Rows of one trip follow each other: the last one looked up is kept.
  int tripof(std::string_view id) {
    if (!cached_ || id != lastTrip_) {
      lastTrip_.assign(id);
      lastIndex_ = trips_.index.find(id);
      cached_ = true;
    }
    return lastIndex_;
  }
  void noteends(Trip& t, long seq) {
    if (seq > t.lastSeq) {
      t.lastSeq = seq;
      t.lastStop = stops_.index.find(field(sStop));
    }
    if (t.first < 0) return;
    FirstCall& f = trips_.firsts[static_cast<std::size_t>(t.first)];
    if (f.seq < 0 || seq < f.seq) {
      f.seq = seq;
      f.time = field(sDep);
      if (trim(f.time).empty()) f.time = field(sArr);
      f.line = line();
    }
  }
  Call call(int trip, long seq) {
    const int stop = sieve_.stop(field(sStop));
    if (trip < 0) fail(sTrip, "the trip " + quotedid(text(sTrip)) + " is not in trips.txt");
    Call c{trip, seq, stop, 0, 0, true, true, line(), -1, -1};
    c.depart = time(sDep);
    c.arrive = time(sArr);
    c.pickup = allowed(sPick);
    c.dropoff = allowed(sDrop);
    c.headsign = texts_.add(trim(text(sHead)));
    c.track = texts_.add(trim(text(sTrack)));
    return c;
  }

  const std::string name_;
  const std::vector<std::string> header_;
  const Columns columns_;
  const Stops& stops_;
  const StopSieve& sieve_;
  Trips& trips_;
  StringIndex& texts_;
  const RowBatch* b_ = nullptr;
  std::size_t row_ = 0;
  std::string lastTrip_;
  int lastIndex_ = -1;
  bool cached_ = false;
  bool started_ = false;
  std::size_t ends_ = 0;
  std::vector<bool> endsBits_ = std::vector<bool>(1 << 16, false);
};

}  // namespace

std::vector<Call> readstoptimes(std::unique_ptr<CsvReader> table, const Stops& stops, const std::vector<char>& wanted,
                                Trips& trips, StringIndex& texts, const std::function<void()>& tables,
                                std::size_t workers) {
  // The rows are split ahead while the other tables are read, unless a
  // required column is missing: that is told after their faults.
  const bool early = hasrequired(*table);
  if (!early) tables();
  const Columns columns = findcolumns(*table);
  const StopSieve sieve(stops, wanted);
  CallReader reader(*table, columns, stops, sieve, trips, texts);
  // Rows at other stops need only the first columns.
  table->limit(static_cast<std::size_t>(*std::max_element(columns.begin(), columns.begin() + sPick)) + 1);
  std::vector<Call> calls;
  if (workers > 1) {
    ParallelSplit rows(*table, columns, sieve, workers);
    if (early) tables();
    while (const RowBatch* b = rows.next()) reader.take(*b, calls);
    return calls;
  }
  Splitter splitter(*table, columns, sieve);
  Pipeline<RowBatch> rows(batchesAhead, [&](RowBatch& b) { return splitter.fill(b); });
  if (early) tables();
  for (RowBatch b; rows.next(b);) reader.take(b, calls);
  return calls;
}

}  // namespace quaywise::gtfs
