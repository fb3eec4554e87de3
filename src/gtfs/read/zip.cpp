/*
 * Opens a zip archive through a file descriptor and finds where the data of its members start,
 * without inflating them. The constructor works backwards: it looks for the end record in the
 * file's tail, follows it to the zip64 record if need be, checks the directory's bounds and has
 * each entry read. A lookup by name then gives an entry, and its local header gives the offset of
 * its data. All reading goes through one positional read whose short count callers take as a
 * failure. Faults in the archive are thrown as ZipError.
 */
#include "gtfs/read/zip.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace quaywise::gtfs {

namespace {

// Compared with what le32 returns, so the bytes stand in the file in reverse: 50 4b 03 04 for this
// one.
constexpr std::uint32_t localSignature = 0x04034b50;
constexpr std::uint32_t centralSignature = 0x02014b50;
constexpr std::uint32_t endSignature = 0x06054b50;
constexpr std::uint32_t end64Signature = 0x06064b50;
constexpr std::uint32_t locatorSignature = 0x07064b50;

// The fixed parts of the records.
constexpr std::size_t localSize = 30;
constexpr std::size_t centralSize = 46;
constexpr std::size_t endSize = 22;
constexpr std::size_t end64Size = 56;
constexpr std::size_t locatorSize = 20;
constexpr std::size_t longestComment = 0xFFFF;

// A field too narrow for its value: the value is in the zip64 records.
constexpr std::uint16_t wide16 = 0xFFFF;
constexpr std::uint32_t wide32 = 0xFFFFFFFF;

// Put together byte by byte, so neither the alignment of p nor the byte order of the machine
// matters: 50 4b gives 0x4b50.
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const unsigned char* p) { return le16(p) | static_cast<std::uint32_t>(le16(p + 2)) << 16; }
std::uint64_t le64(const unsigned char* p) { return le32(p) | static_cast<std::uint64_t>(le32(p + 4)) << 32; }

// Whether the n bytes from at lie before limit, without overflow.
bool within(std::uint64_t at, std::uint64_t n, std::uint64_t limit) { return at <= limit && n <= limit - at; }

const char* const ended = "the file ended while it was read";

// Fills the fields of an entry too wide for its central record (disk: the
// disk it starts on) from its zip64 extra field, which holds only those, in
// this order. False when they are not all there.
bool widen(ZipEntry& e, std::uint64_t& disk, const unsigned char* extra, std::size_t n) {
  // Noted before any field is overwritten, since these flags decide both how long the extra field
  // must be and which values it holds.
  const bool size = e.size == wide32, packed = e.packed == wide32, header = e.header == wide32, onDisk = disk == wide16;
  if (!size && !packed && !header && !onDisk) return true;
  while (n >= 4) {
    const std::uint16_t id = le16(extra), length = le16(extra + 2);
    extra += 4;
    n -= 4;
    if (length > n) return false;
    if (id == 0x0001) {
      // With size and header too wide but packed not, 16 bytes are wanted: size is read at 0 and
      // header at 8, with no gap left for packed.
      const std::size_t want = 8 * (std::size_t{size} + packed + header) + 4 * std::size_t{onDisk};
      if (length < want) return false;
      const unsigned char* p = extra;
      for (std::uint64_t* field : {size ? &e.size : nullptr, packed ? &e.packed : nullptr, header ? &e.header : nullptr})
        if (field != nullptr) {
          *field = le64(p);
          p += 8;
        }
      if (onDisk) disk = le32(p);
      return true;
    }
    extra += length;
    n -= length;
  }
  // A field of all ones without a zip64 extra field ends here too, so such an entry is refused
  // rather than taken at its narrow value.
  return false;
}

}  // namespace

ZipArchive::ZipArchive(int fd, std::uint64_t length) : fd_(fd), length_(length) {
  // The destructor does not run for an object whose constructor throws, so a failure in this block
  // has to close the descriptor itself.
  try {
    // The end record is among the last bytes: at most a comment of 65,535
    // bytes follows it, and a zip64 locator may stand just before it.
    const auto span = static_cast<std::size_t>(std::min<std::uint64_t>(length_, locatorSize + endSize + longestComment));
    const std::uint64_t tailAt = length_ - span;
    std::vector<unsigned char> tail(span);
    if (readat(reinterpret_cast<char*>(tail.data()), span, tailAt) != span) throw ZipError(ended);
    // The signature whose comment ends the file, else the last one whose
    // comment fits in it.
    std::size_t end = span;
    // Counts down from the last place where a whole end record fits. A span of 22 tries only p =
    // 0; a shorter one tries none, which leaves end at span, the mark for not found.
    for (std::size_t p = span >= endSize ? span - endSize + 1 : 0; p-- > 0;) {
      if (le32(&tail[p]) != endSignature) continue;
      const std::size_t comment = le16(&tail[p + 20]);
      if (p + endSize + comment == span) {
        end = p;
        break;
      }
      // Only the first such match from the back is kept as a fallback; the search goes on, as an
      // earlier signature may still fit exactly.
      if (p + endSize + comment < span && end == span) end = p;
    }
    if (end == span) throw ZipError("no end of central directory");
    const unsigned char* e = &tail[end];
    std::uint64_t disk = le16(e + 4), directoryDisk = le16(e + 6), onDisk = le16(e + 8), count = le16(e + 10);
    std::uint64_t size = le32(e + 12), at = le32(e + 16);
    // The central directory ends before the end records.
    std::uint64_t limit = tailAt + end;
    // All ones may also be the true value: without a locator before the end record, the narrow
    // fields stand as read.
    const bool wide = disk == wide16 || directoryDisk == wide16 || onDisk == wide16 || count == wide16 ||
                      size == wide32 || at == wide32;
    if (wide && end >= locatorSize && le32(&tail[end - locatorSize]) == locatorSignature) {
      const unsigned char* l = &tail[end - locatorSize];
      const std::uint64_t recordDisk = le32(l + 4), record = le64(l + 8), disks = le32(l + 16);
      if (recordDisk != 0 || disks > 1) throw ZipError("it spans several disks");
      unsigned char r[end64Size];
      if (!within(record, end64Size, tailAt + end - locatorSize) ||
          readat(reinterpret_cast<char*>(r), end64Size, record) != end64Size || le32(r) != end64Signature)
        throw ZipError("the zip64 end of central directory is missing");
      disk = le32(r + 16);
      directoryDisk = le32(r + 20);
      onDisk = le64(r + 24);
      count = le64(r + 32);
      size = le64(r + 40);
      at = le64(r + 48);
      // The zip64 record comes before the locator and the end record, so the directory has to end
      // earlier still.
      limit = record;
    }
    if (disk != 0 || directoryDisk != 0 || onDisk != count) throw ZipError("it spans several disks");
    // The limit lies within the file, so the next check is the stricter one; this one comes first
    // to give a directory cut off by the file's end its own message.
    if (!within(at, size, length_)) throw ZipError("the central directory runs past the end of the file");
    if (!within(at, size, limit)) throw ZipError("the central directory runs into its end record");
    // Dividing avoids the overflow that count * 46 could have: a directory of 100 bytes has room
    // for 2 entries at most.
    if (count > size / centralSize)
      throw ZipError("the central directory is too short for its " + std::to_string(count) + " entries");
    if (count > mostEntries)
      throw ZipError("it has " + std::to_string(count) + " members; at most " + std::to_string(mostEntries) +
                     " are read");
    if (size > largestDirectory)
      throw ZipError("its central directory has " + std::to_string(size) + " bytes; at most " +
                     std::to_string(largestDirectory >> 20) + " MiB are read");
    directory_ = at;
    readdirectory(at, size, count);
  } catch (...) {
    ::close(fd_);
    throw;
  }
  // Sorted positions rather than sorted entries, so entries_ keeps the directory's order. The
  // stable sort leaves equal names in that order, and find returns the first of them.
  byName_.resize(entries_.size());
  for (std::size_t i = 0; i < byName_.size(); ++i) byName_[i] = i;
  std::stable_sort(byName_.begin(), byName_.end(),
                   [this](std::size_t a, std::size_t b) { return entries_[a].name < entries_[b].name; });
}

ZipArchive::~ZipArchive() { ::close(fd_); }

void ZipArchive::readdirectory(std::uint64_t at, std::uint64_t size, std::uint64_t count) {
  // Read through a window larger than any entry (46 + 3 * 65,535 bytes):
  // memory follows the entries, not what the end record claims.
  constexpr std::size_t window = 1 << 20;
  std::vector<unsigned char> buf(static_cast<std::size_t>(std::min<std::uint64_t>(size, window)));
  const std::uint64_t end = at + size;
  std::uint64_t bufAt = at;  // where buf[0] is in the file
  std::size_t have = 0, pos = 0;
  // The n bytes from pos in buf; false where the directory ends first.
  auto need = [&](std::size_t n) {
    if (n <= have - pos) return true;
    // Measured against the directory's end, not the buffer's: bufAt + pos is the place in the file
    // of the next unread byte.
    if (n > end - (bufAt + pos)) return false;
    // The unread rest moves to the front and the buffer is filled up behind it, so pointers into
    // buf taken before this call no longer hold.
    std::memmove(buf.data(), buf.data() + pos, have - pos);
    bufAt += pos;
    have -= pos;
    pos = 0;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), end - bufAt)) - have;
    if (readat(reinterpret_cast<char*>(buf.data() + have), want, bufAt + have) != want) throw ZipError(ended);
    have += want;
    return true;
  };
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::string which = std::to_string(i + 1);
    if (!need(centralSize)) throw ZipError("the central directory ends inside entry " + which);
    const unsigned char* c = &buf[pos];
    if (le32(c) != centralSignature) throw ZipError("entry " + which + " of the central directory is broken");
    const std::size_t nameLength = le16(c + 28), extraLength = le16(c + 30);
    const std::size_t whole = centralSize + nameLength + extraLength + le16(c + 32);
    if (!need(whole)) throw ZipError("the central directory ends inside entry " + which);
    // Taken again because need may have moved the entry within buf.
    c = &buf[pos];
    ZipEntry e;
    e.flags = le16(c + 8);
    e.method = le16(c + 10);
    e.crc = le32(c + 16);
    e.packed = le32(c + 20);
    e.size = le32(c + 24);
    e.header = le32(c + 42);
    std::uint64_t disk = le16(c + 34);
    e.name.assign(reinterpret_cast<const char*>(c + centralSize), nameLength);
    if (!widen(e, disk, c + centralSize + nameLength, extraLength))
      throw ZipError("entry " + which + " of the central directory lacks its zip64 sizes");
    if (disk != 0) throw ZipError("it spans several disks");
    entries_.push_back(std::move(e));
    pos += whole;
  }
}

const ZipEntry* ZipArchive::find(std::string_view name) const {
  const auto i = std::lower_bound(byName_.begin(), byName_.end(), name,
                                  [this](std::size_t a, std::string_view n) { return entries_[a].name < n; });
  return i != byName_.end() && entries_[*i].name == name ? &entries_[*i] : nullptr;
}

// Gives the offset in the file of the entry's packed bytes, having checked that they can be read
// and end before the central directory.
std::uint64_t ZipArchive::datastart(const ZipEntry& entry) const {
  if ((entry.flags & 1) != 0) throw ZipError("it is encrypted");
  if (entry.method != stored && entry.method != deflated)
    throw ZipError("compression method " + std::to_string(entry.method) + " is not supported");
  unsigned char h[localSize];
  if (!within(entry.header, localSize, directory_) || readat(reinterpret_cast<char*>(h), localSize, entry.header) != localSize ||
      le32(h) != localSignature)
    throw ZipError("no local header where the central directory says");
  // The local name and extra field may differ from the central ones.
  const std::uint64_t data = entry.header + localSize + le16(h + 26) + le16(h + 28);
  // A header at 0 with a name of 9 bytes and no extra field puts the data at 39; 100 packed bytes
  // then need a directory that starts at 139 or later.
  if (!within(data, entry.packed, length_)) throw ZipError("its data run past the end of the file");
  if (!within(data, entry.packed, directory_)) throw ZipError("its data run into the central directory");
  return data;
}

// Returns less than n only at the end of the file or of the range of off_t. pread leaves the
// descriptor's own position alone, so reads do not depend on each other's order.
std::size_t ZipArchive::readat(char* buf, std::size_t n, std::uint64_t at) const {
  constexpr auto last = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  std::size_t got = 0;
  while (got < n && at <= last - got) {
    const ssize_t k = ::pread(fd_, buf + got, n - got, static_cast<off_t>(at + got));
    if (k == 0) break;
    if (k < 0) {
      // A signal came before any byte was read: the same read is tried again.
      if (errno == EINTR) continue;
      throw ZipError(std::string("read error: ") + std::strerror(errno));
    }
    got += static_cast<std::size_t>(k);
  }
  return got;
}

}  // namespace quaywise::gtfs
