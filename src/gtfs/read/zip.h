// A zip archive read from its central directory. Members' bytes are read
// with pread on the one descriptor, so any thread may read any member.
// Every offset and length the archive gives is checked against the file
// before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quaywise::gtfs {

// Why an archive or one of its members cannot be read, in a few words.
class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A member as the central directory declares it.
struct ZipEntry {
  std::string name;          // raw bytes, as stored
  std::uint64_t size = 0;    // its bytes
  std::uint64_t packed = 0;  // the bytes stored for them
  std::uint64_t header = 0;  // where its local header begins
  std::uint32_t crc = 0;
  std::uint16_t method = 0;  // 0 stored, 8 deflated
  std::uint16_t flags = 0;
};

class ZipArchive {
 public:
  static constexpr std::uint16_t stored = 0;
  static constexpr std::uint16_t deflated = 8;
  // The most members, and the largest central directory, an archive may
  // have: a feed has a few dozen; their entries are held in memory.
  static constexpr std::uint64_t mostEntries = 65535;
  static constexpr std::uint64_t largestDirectory = 16u << 20;

  // Reads the central directory of fd, an open regular file of length
  // bytes, which the archive closes. Throws ZipError.
  ZipArchive(int fd, std::uint64_t length);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  const std::vector<ZipEntry>& entries() const { return entries_; }
  // The first entry of that name, or nullptr.
  const ZipEntry* find(std::string_view name) const;
  // Where the entry's stored bytes begin, from its local header. Throws
  // ZipError when the entry cannot be read: encrypted, compressed with
  // another method, or its bytes not wholly between the start of the file
  // and the central directory.
  std::uint64_t datastart(const ZipEntry& entry) const;
  // Up to n bytes from offset at: fewer only where the file ends. Throws
  // ZipError.
  std::size_t readat(char* buf, std::size_t n, std::uint64_t at) const;

 private:
  void readdirectory(std::uint64_t at, std::uint64_t size, std::uint64_t count);

  int fd_;
  std::uint64_t length_;
  std::uint64_t directory_ = 0;  // where the central directory begins
  std::vector<ZipEntry> entries_;
  std::vector<std::size_t> byName_;  // entries_ sorted by name, stably
};

}  // namespace quaywise::gtfs
