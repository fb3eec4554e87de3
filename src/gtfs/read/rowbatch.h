// Rows of stop_times.txt as the splitting thread hands them over: the
// fields the import reads, copied into one buffer and found by offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace quaywise::gtfs {

// Offsets are 32 bits: a batch never holds more than Most bytes, so none of
// them can wrap.
template <std::size_t Most>
struct BasicRowBatch {
  static_assert(Most <= std::numeric_limits<std::uint32_t>::max());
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
  // Whether n more bytes fit.
  bool fits(std::size_t n) const { return n <= Most - bytes.size(); }
  // Appends s (which must fit) and returns its offset.
  std::uint32_t append(std::string_view s) {
    const auto offset = static_cast<std::uint32_t>(bytes.size());
    bytes.append(s);
    return offset;
  }
  std::string_view field(std::size_t row, std::size_t slot, std::size_t slots) const {
    const std::size_t k = (row * slots + slot) * 2;
    return {bytes.data() + at[k], at[k + 1]};
  }
};

using RowBatch = BasicRowBatch<std::numeric_limits<std::uint32_t>::max()>;

}  // namespace quaywise::gtfs
