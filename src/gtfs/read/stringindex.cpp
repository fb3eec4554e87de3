/*
 * Numbers strings from 0 in the order they are added and finds them by a hash table with linear
 * probing. A slot holds a key's number and the upper half of its hash, so most mismatches are
 * passed over without comparing keys.
 */
#include "gtfs/read/stringindex.h"

#include <cstring>

namespace quaywise::gtfs {

int StringIndex::find(std::string_view key, std::uint64_t h) const {
  if (slots_.empty()) return -1;
  const auto tag = static_cast<std::uint32_t>(h >> 32);
  const std::size_t mask = slots_.size() - 1;
  // An empty slot ends the search, and insert leaves at least half of them empty.
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.index < 0) return -1;
    if (slot.tag == tag && sameid(keys_[static_cast<std::size_t>(slot.index)], key)) return slot.index;
  }
}

void StringIndex::place(std::vector<Slot>& slots, std::uint64_t h, int index) {
  const std::size_t mask = slots.size() - 1;
  std::size_t i = h & mask;
  while (slots[i].index >= 0) i = (i + 1) & mask;
  slots[i] = {index, static_cast<std::uint32_t>(h >> 32)};
}

void StringIndex::rehash(std::size_t size) {
  std::vector<Slot> slots(size);
  for (std::size_t k = 0; k < keys_.size(); ++k) place(slots, hashes_[k], static_cast<int>(k));
  slots_.swap(slots);
}

int StringIndex::add(std::string_view key) {
  const std::uint64_t h = idhash(key);
  const int found = find(key, h);
  return found >= 0 ? found : insert(key, h);
}

// Looks nothing up: a key already present would get a second number.
int StringIndex::addnew(std::string_view key) { return insert(key, idhash(key)); }

int StringIndex::insert(std::string_view key, std::uint64_t h) {
  // The size stays a power of two, which the masks need. With 64 slots, the 33rd key (66 > 64)
  // first doubles them to 128.
  if ((keys_.size() + 1) * 2 > slots_.size()) rehash(slots_.empty() ? 64 : slots_.size() * 2);
  keys_.emplace_back(key);
  bytes_ += key.size();
  hashes_.push_back(h);
  const int index = static_cast<int>(keys_.size() - 1);
  place(slots_, h, index);
  return index;
}

}  // namespace quaywise::gtfs
