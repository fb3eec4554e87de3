#include "gtfs/stoptimes.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "gtfs/dates.h"
#include "gtfs/fields.h"
#include "gtfs/pipeline.h"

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

// Rows as the reading thread hands them over: the fields the import reads,
// copied out of the reader's buffer.
struct RowBatch {
  std::string bytes;
  std::vector<std::uint32_t> at;  // per row: offset and length of each slot
  std::vector<long> lines;
  std::vector<char> kept;  // the row is at a wanted stop
  std::size_t size() const { return lines.size(); }
  bool empty() const { return lines.empty(); }
  void clear() {
    bytes.clear();
    at.clear();
    lines.clear();
    kept.clear();
  }
  std::string_view field(std::size_t row, int slot) const {
    const std::size_t k = (row * slots + static_cast<std::size_t>(slot)) * 2;
    return {bytes.data() + at[k], at[k + 1]};
  }
};

constexpr std::size_t rowsPerBatch = 8192;
constexpr std::size_t batchesAhead = 16;

// The current record into the batch: rows at other stops only up to their
// times, the fields the import reads of the others.
void copyrow(CsvReader& r, const Columns& columns, bool kept, RowBatch& b) {
  if (kept) r.whole();
  const std::size_t k = b.at.size();
  b.at.resize(k + 2 * slots);
  std::uint32_t* at = b.at.data() + k;
  // A plain line is copied once, its fields found in the copy.
  const std::string_view raw = r.raw();
  const auto base = static_cast<std::uint32_t>(b.bytes.size());
  b.bytes.append(raw);
  for (int s = 0; s < slots; ++s, at += 2) {
    const std::string_view f = s <= sArr || kept ? r.field(columns[static_cast<std::size_t>(s)]) : std::string_view();
    if (f.empty()) {
      at[0] = at[1] = 0;
    } else if (!raw.empty()) {
      at[0] = base + static_cast<std::uint32_t>(f.data() - raw.data());
      at[1] = static_cast<std::uint32_t>(f.size());
    } else {
      at[0] = static_cast<std::uint32_t>(b.bytes.size());
      at[1] = static_cast<std::uint32_t>(f.size());
      b.bytes.append(f);
    }
  }
  b.lines.push_back(r.line());
  b.kept.push_back(kept ? 1 : 0);
}

// Fills a batch; false at the end of the table.
bool splitrows(CsvReader& r, const Columns& columns, const StopSieve& sieve, RowBatch& b) {
  b.clear();
  while (b.size() < rowsPerBatch) {
    if (!r.next()) return false;
    copyrow(r, columns, sieve.wants(r.field(columns[sStop])), b);
  }
  return true;
}

// The rows of the batches as calls and as the ends of their trips.
class CallReader {
 public:
  CallReader(const CsvReader& r, const Columns& columns, const StopSieve& sieve, Trips& trips)
      : name_(r.name()), header_(r.columns()), columns_(columns), sieve_(sieve), trips_(trips) {}

  void take(const RowBatch& b, std::vector<Call>& calls) {
    b_ = &b;
    for (row_ = 0; row_ < b.size(); ++row_) {
      const int trip = tripof(field(sTrip));
      const long seq = sequence();
      if (trip >= 0) noteends(trips_[trip], seq);
      if (b.kept[row_] != 0) calls.push_back(call(trip, seq));
    }
  }

 private:
  std::string_view field(int slot) const { return b_->field(row_, slot); }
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
      t.lastStop.assign(field(sStop));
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
  Call call(int trip, long seq) const {
    const int stop = sieve_.stop(field(sStop));
    if (trip < 0) fail(sTrip, "the trip " + quotedid(text(sTrip)) + " is not in trips.txt");
    Call c{trip, seq, stop, 0, 0, true, true, line(), {}, {}};
    c.depart = time(sDep);
    c.arrive = time(sArr);
    c.pickup = allowed(sPick);
    c.dropoff = allowed(sDrop);
    c.headsign = trim(text(sHead));
    c.track = trim(text(sTrack));
    return c;
  }

  const std::string name_;
  const std::vector<std::string> header_;
  const Columns columns_;
  const StopSieve& sieve_;
  Trips& trips_;
  const RowBatch* b_ = nullptr;
  std::size_t row_ = 0;
  std::string lastTrip_;
  int lastIndex_ = -1;
  bool cached_ = false;
};

}  // namespace

std::vector<Call> readstoptimes(std::unique_ptr<CsvReader> table, const Stops& stops, const std::vector<char>& wanted,
                                Trips& trips, const std::function<void()>& tables) {
  // The rows are split ahead while the other tables are read, unless a
  // required column is missing: that is told after their faults.
  const bool early = hasrequired(*table);
  if (!early) tables();
  const Columns columns = findcolumns(*table);
  const StopSieve sieve(stops, wanted);
  CallReader reader(*table, columns, sieve, trips);
  // Rows at other stops need only the first columns.
  table->limit(static_cast<std::size_t>(*std::max_element(columns.begin(), columns.begin() + sPick)) + 1);
  CsvReader& r = *table;
  Pipeline<RowBatch> rows(batchesAhead, [&](RowBatch& b) { return splitrows(r, columns, sieve, b); });
  if (early) tables();
  std::vector<Call> calls;
  for (RowBatch b; rows.next(b);) reader.take(b, calls);
  return calls;
}

}  // namespace quaywise::gtfs
