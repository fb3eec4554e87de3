#include "gtfs/read/stoptimes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>

#include "gtfs/read/dates.h"
#include "gtfs/read/fields.h"
#include "gtfs/read/cutter.h"
#include "gtfs/read/pieces.h"
#include "gtfs/read/rowbatch.h"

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

// A few bits of an id's hash, to pass over most ids without looking them up.
std::size_t quick(std::uint64_t hash) { return static_cast<std::size_t>(hash >> 48); }
std::size_t quick(std::string_view id) { return quick(idhash(id)); }

// One bit for each value of quick().
class QuickBits {
 public:
  void set(std::size_t q) { words_[q >> 6] |= std::uint64_t{1} << (q & 63); }
  bool operator[](std::size_t q) const { return (words_[q >> 6] >> (q & 63) & 1) != 0; }

 private:
  std::vector<std::uint64_t> words_ = std::vector<std::uint64_t>(std::size_t{1} << 10, 0);
};

// Most rows are at other stops: a small index of the wanted ones alone,
// and before it a sieve on a few bits of the id.
class StopSieve {
 public:
  StopSieve(const Stops& stops, const std::vector<char>& wanted) {
    for (std::size_t i = 0; i < wanted.size(); ++i)
      if (wanted[i] != 0) {
        index_.add(stops.list[i].id);
        stops_.push_back(static_cast<int>(i));
        sieve_.set(quick(stops.list[i].id));
      }
  }
  bool wants(std::string_view id) const {
    const std::uint64_t h = idhash(id);
    return sieve_[quick(h)] && index_.find(id, h) >= 0;
  }
  // The stop of a wanted id.
  int stop(std::string_view id) const { return stops_[static_cast<std::size_t>(index_.find(id))]; }

 private:
  StringIndex index_;
  std::vector<int> stops_;
  QuickBits sieve_;
};

// What a worker reads of a row beforehand, so that the reader of the calls
// only judges it: each value as the reader would find it, or a mark that
// the reader is to read the field itself (and tell its fault).
struct RowValues {
  long seq = -1;  // parsenumber: below 0 for a blank or faulty one
  int stop = -1;  // at a wanted stop: the stop
  int depart = -2, arrive = -2;  // parsetime: -2 for a faulty time
  signed char pickup = -1, dropoff = -1;  // 0 or 1; -1 for a faulty value
  bool texts = false;  // the headsign and the track are text as kept
};

// The rows of a piece, what a worker read of them, and what ended it after
// them.
struct SplitRows {
  RowBatch rows;
  std::vector<RowValues> values;
  std::exception_ptr error;
};

// pickup_type, drop_off_type: 0 for 1 (none), 1 for blank, 0, 2, 3; -1 for
// anything else.
signed char allowedvalue(std::string_view f) {
  const long v = parsenumber(f);
  if (v == -1) return 1;
  if (v < 0 || v > 3) return -1;
  return v != 1 ? 1 : 0;
}

RowValues valuesof(const std::array<std::string_view, slots>& f, const StopSieve& sieve, bool kept) {
  RowValues p;
  p.seq = parsenumber(f[sSeq]);
  if (!kept) return p;
  p.stop = sieve.stop(f[sStop]);
  p.depart = parsetime(f[sDep]);
  p.arrive = parsetime(f[sArr]);
  p.pickup = allowedvalue(f[sPick]);
  p.dropoff = allowedvalue(f[sDrop]);
  p.texts = textfault(f[sHead]).empty() && textfault(f[sTrack]).empty();
  return p;
}

// The fields of a row in slot order into the batch: a plain line is copied
// once, as far as its last field read, its fields found in the copy; the
// fields of a quoted one one by one. False when they do not fit.
bool addrow(RowBatch& b, std::string_view raw, const std::array<std::string_view, slots>& f, long line, bool kept) {
  std::size_t need = 0;
  for (const std::string_view x : f) {
    if (x.empty()) continue;
    need = raw.empty() ? need + x.size() : std::max<std::size_t>(need, static_cast<std::size_t>(x.data() + x.size() - raw.data()));
  }
  if (!b.fits(need)) return false;
  const std::size_t k = b.at.size();
  b.at.resize(k + 2 * slots);
  std::uint32_t* at = b.at.data() + k;
  const std::uint32_t base = raw.empty() ? 0 : b.append(raw.substr(0, need));
  for (const std::string_view x : f) {
    if (x.empty()) {
      at[0] = at[1] = 0;
    } else {
      at[0] = raw.empty() ? b.append(x) : base + static_cast<std::uint32_t>(x.data() - raw.data());
      at[1] = static_cast<std::uint32_t>(x.size());
    }
    at += 2;
  }
  b.lines.push_back(line);
  b.kept.push_back(kept ? 1 : 0);
  return true;
}

// The slots of a row: those past the times only for a row at a wanted stop.
template <typename Field>
std::array<std::string_view, slots> slotsof(const Columns& c, bool kept, Field field) {
  std::array<std::string_view, slots> f{};
  for (int s = 0; s < slots; ++s)
    if (s <= sArr || kept) f[static_cast<std::size_t>(s)] = field(c[static_cast<std::size_t>(s)]);
  return f;
}

// Whether the reader of the calls looks at a row: one at a wanted stop, one
// of a trip whose ends are needed (any, while ends is not yet known) and
// one whose stop_sequence is not a number, to be told.
template <typename Field>
bool looked(bool kept, const Columns& columns, const QuickBits* ends, Field field) {
  return kept || ends == nullptr || parsenumber(field(columns[sSeq])) < 0 || (*ends)[quick(field(columns[sTrip]))];
}

// The current record of a reader into a batch when the reader of the calls
// looks at it: a row at another stop only up to its times.
void addrecord(CsvReader& r, const Columns& columns, const StopSieve& sieve, const QuickBits* ends, SplitRows& out) {
  const bool kept = sieve.wants(r.field(columns[sStop]));
  if (!looked(kept, columns, ends, [&](int c) { return r.field(c); })) return;
  if (kept) r.whole();
  const auto f = slotsof(columns, kept, [&](int c) { return r.field(c); });
  if (addrow(out.rows, r.raw(), f, r.line(), kept)) {
    out.values.push_back(valuesof(f, sieve, kept));
  } else {
    std::size_t need = 0;
    for (const std::string_view x : f) need += x.size();
    r.failline("the row is too long to be read (" + std::to_string(need) + " bytes of fields)");
  }
}

// Where a record ends whose fields from the one at p on may be quoted, as
// the reader reads it: its newline, or end. lines counts the newlines
// inside its quotes. nullptr when a quote is not closed before end.
const char* recordend(const char* p, const char* end, long& lines) {
  for (;;) {
    if (p < end && *p == '"') {
      const QuoteScan q = scanquoted(p, 1, static_cast<std::size_t>(end - p), true, [&](const char* t, std::size_t k) {
        lines += static_cast<long>(std::count(t, t + k, '\n'));
      });
      if (!q.closed) return nullptr;
      p += q.at;
    }
    while (p < end && *p != ',' && *p != '\n') ++p;
    if (p == end || *p == '\n') return p;
    ++p;
  }
}

// A piece is split here, line by line, and only the rows the reader of the
// calls looks at are copied. A record whose quotes come before the fields
// a row at another stop needs, or one at a wanted stop, is read by a
// reader of its own, as is one whose quote is never closed, which it
// tells; a piece longer than a record may be, which may hold one too long,
// is read by one reader whole, which tells it.
void splitpiece(const Piece& piece, const CsvReader& table, const Columns& columns, std::size_t limit,
                const StopSieve& sieve, const QuickBits* ends, SplitRows& out) {
  out.rows.clear();
  out.values.clear();
  const std::string& bytes = piece.bytes;
  if (bytes.size() > longestRecord) {
    CsvReader r(std::make_unique<PieceSource>(bytes), table.name());
    r.follow(table, piece.line);
    while (r.next()) addrecord(r, columns, sieve, ends, out);
    return;
  }
  std::vector<std::string_view> fields;
  fields.reserve(limit);
  auto field = [&](int c) {
    return c >= 0 && static_cast<std::size_t>(c) < fields.size() ? fields[static_cast<std::size_t>(c)] : std::string_view();
  };
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  for (long line = piece.line; p < end;) {
    const char* const begin = p;
    const LineScan l = scanline(p, end, limit, fields);
    const char* nl = l.quote != nullptr ? nullptr : l.nl != nullptr ? l.nl : end;
    long inside = 0;  // newlines inside quotes
    bool kept = false;
    if (l.quote != nullptr) {
      // The fields read come before the quote; the record ends where its
      // quotes let it.
      if (fields.size() == limit) nl = recordend(l.last, end, inside);
      if (nl != nullptr) kept = sieve.wants(field(columns[sStop]));
      if (nl == nullptr || kept) {
        CsvReader r(std::make_unique<PieceSource>(std::string_view(p, static_cast<std::size_t>(end - p))), table.name(), 256);
        r.follow(table, line);
        if (r.next()) addrecord(r, columns, sieve, ends, out);
        p += r.offset();
        line = r.nextline();
        continue;
      }
    }
    p = nl < end ? nl + 1 : end;
    const long at = line;
    line += 1 + inside;
    const char* e = nl;
    if (e > begin && e[-1] == '\r') --e;
    if (e == begin) continue;
    if (l.quote == nullptr) {
      // The field after the last comma, when the line has fewer than limit.
      const char* const last = std::min(l.last, e);
      if (fields.size() < limit) fields.emplace_back(last, static_cast<std::size_t>(e - last));
      kept = sieve.wants(field(columns[sStop]));
    }
    if (!looked(kept, columns, ends, field)) continue;
    if (kept) splitfields(begin, e, 0, fields);
    const std::string_view raw(begin, static_cast<std::size_t>(e - begin));
    const auto f = slotsof(columns, kept, field);
    addrow(out.rows, raw, f, at, kept);
    out.values.push_back(valuesof(f, sieve, kept));
  }
}

// The rows of the batches as calls and as the ends of their trips.
class CallReader {
 public:
  CallReader(const CsvReader& r, const Columns& columns, const Stops& stops, Trips& trips, StringIndex& texts)
      : name_(r.name()), header_(r.columns()), columns_(columns), stops_(stops), trips_(trips), texts_(texts),
        empty_(texts.add("")) {}

  // The trips whose ends are needed, all kept before the first row; the
  // rows of others at other stops are only judged.
  const QuickBits& start() {
    for (std::size_t t = 0; t < trips_.size(); ++t)
      if (trips_.list[t].ends) {
        endsBits_.set(quick(trips_.index.key(static_cast<int>(t))));
        anyEnds_ = true;
      }
    return endsBits_;
  }

  void take(const SplitRows& rows, std::vector<Call>& calls) {
    const RowBatch& b = rows.rows;
    b_ = &b;
    for (row_ = 0; row_ < b.size(); ++row_) {
      p_ = &rows.values[row_];
      const bool kept = b.kept[row_] != 0;
      int trip = kept || (anyEnds_ && endsBits_[quick(field(sTrip))]) ? tripof(field(sTrip)) : -1;
      const long seq = p_->seq >= 0 ? p_->seq : sequence();
      if (kept && trip < 0) {
        // A trip with a call at a chosen stop is kept from here on.
        trip = lastIndex_ = trips_.keep(field(sTrip), "stop_times.txt", line(), true);
      }
      if (trip >= 0 && trips_[trip].ends) noteends(trips_[trip], seq);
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
    throw FeedError(name_, line(),
                    c >= 0 && static_cast<std::size_t>(c) < header_.size() ? header_[static_cast<std::size_t>(c)] : "?",
                    what);
  }
  std::string_view text(int slot) const {
    const std::string_view f = field(slot);
    if (const std::string fault = textfault(f); !fault.empty()) fail(slot, fault);
    return f;
  }
  int time(int slot) const {
    const int t = parsetime(field(slot));
    if (t == -2) fail(slot, quoted(field(slot)) + " is not a time (H:MM:SS)");
    return t;
  }
  bool allowed(int slot) const {
    const signed char v = allowedvalue(field(slot));
    if (v < 0) fail(slot, quoted(field(slot)) + " is not 0, 1, 2 or 3");
    return v != 0;
  }
  long sequence() const {
    const long seq = parsenumber(field(sSeq));
    if (seq < 0) fail(sSeq, quoted(field(sSeq)) + " is not a stop sequence (a number from 0)");
    return seq;
  }
  // Rows of one trip follow each other: the last one looked up is kept.
  int tripof(std::string_view id) {
    if (!cached_ || !sameid(id, lastTrip_)) {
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
      // Kept until the trip's times are made: no longer than a text.
      f.time = field(sDep).substr(0, longestText + 1);
      if (trim(f.time).empty()) f.time = field(sArr).substr(0, longestText + 1);
      f.line = line();
    }
  }
  int textof(int slot) {
    const std::string_view t = trim(p_->texts ? field(slot) : text(slot));
    if (t.empty()) return empty_;
    const int i = texts_.add(t);
    if (texts_.bytes() > mostHeadsignText)
      fail(slot, "the headsigns and tracks of the calls kept run past " + std::to_string(mostHeadsignText >> 20) +
                     " MiB, the most the import keeps");
    return i;
  }
  // The values the worker read, or those read here, which tells a fault.
  Call call(int trip, long seq) {
    const int stop = p_->stop;
    if (trip < 0) fail(sTrip, "the trip " + quotedid(text(sTrip)) + " is not in trips.txt");
    Call c{trip, seq, stop, 0, 0, true, true, line(), -1, -1};
    c.depart = p_->depart != -2 ? p_->depart : time(sDep);
    c.arrive = p_->arrive != -2 ? p_->arrive : time(sArr);
    c.pickup = p_->pickup >= 0 ? p_->pickup != 0 : allowed(sPick);
    c.dropoff = p_->dropoff >= 0 ? p_->dropoff != 0 : allowed(sDrop);
    c.headsign = textof(sHead);
    c.track = textof(sTrack);
    return c;
  }

  const std::string name_;
  const std::vector<std::string> header_;
  const Columns columns_;
  const Stops& stops_;
  Trips& trips_;
  StringIndex& texts_;
  const int empty_;
  const RowBatch* b_ = nullptr;
  const RowValues* p_ = nullptr;
  std::size_t row_ = 0;
  std::string lastTrip_;
  int lastIndex_ = -1;
  bool cached_ = false;
  bool anyEnds_ = false;
  QuickBits endsBits_;
};

}  // namespace

struct StopTimesScan::Scan {
  Scan(std::unique_ptr<CsvReader> t, const Stops& s, const std::vector<char>& wanted)
      : table(std::move(t)), stops(s), sieve(s, wanted), early(hasrequired(*table)) {}

  std::unique_ptr<CsvReader> table;
  const Stops& stops;
  const StopSieve sieve;
  // The rows are split ahead unless a required column is missing: that is
  // told when the calls are asked for, after the other tables' faults.
  const bool early;
  Columns columns{};
  std::size_t limit = 0;
  // Until the trips are known, every row is handed over; then only those
  // of the trips whose ends are needed.
  std::atomic<const QuickBits*> ends{nullptr};
  std::optional<PieceReader<SplitRows>> rows;  // last: its workers use the rest
};

StopTimesScan::StopTimesScan(std::unique_ptr<CsvReader> table, const Stops& stops, const std::vector<char>& wanted,
                             std::size_t workers, std::size_t pieceBytes)
    : scan_(std::make_unique<Scan>(std::move(table), stops, wanted)) {
  Scan& s = *scan_;
  if (!s.early) return;
  s.columns = findcolumns(*s.table);
  // Rows at other stops need only the first columns.
  s.limit = static_cast<std::size_t>(*std::max_element(s.columns.begin(), s.columns.begin() + sPick)) + 1;
  s.table->limit(s.limit);
  s.rows.emplace(
      *s.table, workers,
      PieceReader<SplitRows>::ParsePiece([&s](const Piece& piece, SplitRows& out) {
        out.error = nullptr;
        try {
          splitpiece(piece, *s.table, s.columns, s.limit, s.sieve, s.ends.load(std::memory_order_acquire), out);
        } catch (...) {
          // Told after the rows before it.
          out.error = std::current_exception();
        }
      }),
      pieceBytes);
}

StopTimesScan::~StopTimesScan() = default;

std::vector<Call> StopTimesScan::calls(Trips& trips, StringIndex& texts) {
  Scan& s = *scan_;
  if (!s.early) findcolumns(*s.table);
  CallReader reader(*s.table, s.columns, s.stops, trips, texts);
  // The workers end before the reader whose marks they read, also when a
  // row is faulty.
  struct Stop {
    Scan& s;
    ~Stop() { s.rows.reset(); }
  } stop{s};
  s.ends.store(&reader.start(), std::memory_order_release);
  std::vector<Call> calls;
  while (const SplitRows* piece = s.rows->next()) {
    reader.take(*piece, calls);
    if (piece->error) std::rethrow_exception(piece->error);
  }
  return calls;
}

}  // namespace quaywise::gtfs
