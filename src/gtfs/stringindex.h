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

class StringIndex {
 public:
  // The index of the key, -1 when absent.
  int find(std::string_view key) const;
  // Adds a key with the next index; an existing key keeps its index.
  int add(std::string_view key);
  // Adds a key it does not hold.
  int addnew(std::string_view key);
  std::size_t size() const { return keys_.size(); }
  const std::string& key(int i) const { return keys_[static_cast<std::size_t>(i)]; }

 private:
  int find(std::string_view key, std::size_t hash) const;
  int insert(std::string_view key, std::size_t hash);
  struct Slot {
    int index = -1;
    std::uint32_t tag = 0;  // the hash's high bits: most misses never read a key
  };
  static void place(std::vector<Slot>& slots, std::size_t hash, int index);
  void rehash(std::size_t size);
  std::vector<std::string> keys_;
  std::vector<std::size_t> hashes_;
  std::vector<Slot> slots_;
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
