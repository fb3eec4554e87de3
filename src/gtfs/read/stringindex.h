// Ids of the feed to dense numbers: an open-addressing hash table over the
// keys in the order they were added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quaywise::gtfs {

// Whether two ids are equal, compared inline eight bytes at a time: ids
// are short, and a library call costs more than comparing them.
inline bool sameid(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  std::size_t n = a.size();
  for (; n >= 8; n -= 8, p += 8, q += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, p, 8);
    std::memcpy(&y, q, 8);
    if (x != y) return false;
  }
  for (; n > 0; --n, ++p, ++q)
    if (*p != *q) return false;
  return true;
}

// The one hash of the feed's ids, eight bytes at a time: ids are short,
// and every byte counts (the ids of a feed often differ only inside).
inline std::uint64_t idhash(std::string_view id) {
  const char* p = id.data();
  const std::size_t n = id.size();
  std::uint64_t h = (n + 1) * 0x9E3779B97F4A7C15ull;
  auto mix = [&h](std::uint64_t w) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  };
  auto load = [p](std::size_t at, std::size_t size) {
    std::uint64_t w = 0;
    std::memcpy(&w, p + at, size);
    return w;
  };
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) mix(load(i, 8));
    // The last eight bytes, which may overlap those before.
    mix(load(n - 8, 8));
  } else if (n >= 4) {
    mix(load(0, 4) << 32 | load(n - 4, 4));
  } else if (n > 0) {
    mix(load(0, 1) | load(n / 2, 1) << 8 | load(n - 1, 1) << 16);
  }
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 29);
}

class StringIndex {
 public:
  // The index of the key, -1 when absent.
  int find(std::string_view key) const { return find(key, idhash(key)); }
  // The same, its idhash known.
  int find(std::string_view key, std::uint64_t hash) const;
  // Adds a key with the next index; an existing key keeps its index.
  int add(std::string_view key);
  // Adds a key it does not hold.
  int addnew(std::string_view key);
  std::size_t size() const { return keys_.size(); }
  const std::string& key(int i) const { return keys_[static_cast<std::size_t>(i)]; }
  // The bytes of all its keys.
  std::size_t bytes() const { return bytes_; }

 private:
  int insert(std::string_view key, std::uint64_t hash);
  struct Slot {
    int index = -1;
    std::uint32_t tag = 0;  // the hash's high bits: most misses never read a key
  };
  static void place(std::vector<Slot>& slots, std::uint64_t hash, int index);
  void rehash(std::size_t size);
  std::vector<std::string> keys_;
  std::vector<std::uint64_t> hashes_;
  std::vector<Slot> slots_;
  std::size_t bytes_ = 0;
};

// The rows of a table by their ids: list[i] is the row of index.key(i).
template <typename Row>
struct ById {
  std::vector<Row> list;
  StringIndex index;
  Row& operator[](int i) { return list[static_cast<std::size_t>(i)]; }
  const Row& operator[](int i) const { return list[static_cast<std::size_t>(i)]; }
  std::size_t size() const { return list.size(); }
};

}  // namespace quaywise::gtfs
