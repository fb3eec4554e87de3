#include "gtfs/read/feed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "gtfs/read/pipeline.h"
#include "gtfs/read/zip.h"

namespace quaywise::gtfs {

namespace {

class FileSource : public ByteSource {
 public:
  FileSource(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~FileSource() override { ::close(fd_); }
  std::size_t read(char* buf, std::size_t n) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buf, n);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw FeedError(name_ + ": cannot be read (" + std::strerror(errno) + ")");
    }
  }

 private:
  int fd_;
  std::string name_;
};

// The bytes a zip member stores, read with pread: exactly length bytes
// from at, the archive kept open while they are read.
class RangeSource : public ByteSource {
 public:
  RangeSource(std::shared_ptr<const ZipArchive> archive, std::uint64_t at, std::uint64_t length, std::string name)
      : archive_(std::move(archive)), at_(at), left_(length), name_(std::move(name)) {}
  std::size_t read(char* buf, std::size_t n) override {
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, left_));
    if (n == 0) return 0;
    std::size_t got = 0;
    try {
      got = archive_->readat(buf, n, at_);
    } catch (const ZipError& e) {
      throw FeedError(name_ + ": the zip member cannot be read (" + e.what() + ")");
    }
    if (got == 0) throw FeedError(name_ + ": the zip member cannot be read (the file ended before its data)");
    at_ += got;
    left_ -= got;
    return got;
  }

 private:
  std::shared_ptr<const ZipArchive> archive_;
  std::uint64_t at_;
  std::uint64_t left_;
  std::string name_;
};

// A stored member, held to its CRC.
class StoredSource : public ByteSource {
 public:
  StoredSource(std::unique_ptr<ByteSource> raw, std::uint32_t crc, std::string name)
      : raw_(std::move(raw)), crc_(crc), name_(std::move(name)) {}
  std::size_t read(char* buf, std::size_t n) override {
    if (ended_ || n == 0) return 0;
    const std::size_t got = raw_->read(buf, n);
    if (got == 0) {
      ended_ = true;
      if (sum_ != crc_) throw FeedError(name_ + ": the zip member is corrupt (its CRC does not match)");
    }
    sum_ = crc32_gzip_refl(sum_, reinterpret_cast<const unsigned char*>(buf), got);
    return got;
  }

 private:
  std::unique_ptr<ByteSource> raw_;
  std::uint32_t crc_;
  std::uint32_t sum_ = 0;
  std::string name_;
  bool ended_ = false;
};

// A deflated member inflated here (ISA-L), so that its size and its CRC are
// held to what its central directory entry declares. The zip CRC-32 is
// gzip's, which ISA-L keeps of its output.
class DeflateSource : public ByteSource {
 public:
  DeflateSource(std::unique_ptr<ByteSource> raw, std::uint64_t declared, std::uint32_t crc, std::string name)
      : raw_(std::move(raw)), declared_(declared), crc_(crc), name_(std::move(name)), in_(new char[inSize]),
        state_(new inflate_state) {
    // Neither is cleared first: the buffer's pages are touched only as far as
    // the member fills them, and isal_inflate_init sets up what it reads.
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_GZIP_NO_HDR;
  }
  std::size_t read(char* buf, std::size_t n) override {
    if (ended_ || n == 0) return 0;
    inflate_state& z = *state_;
    auto* const out = reinterpret_cast<std::uint8_t*>(buf);
    z.next_out = out;
    z.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(n, 1u << 30));
    while (z.next_out == out) {
      if (z.avail_in == 0 && !rawEnded_) {
        const std::size_t got = raw_->read(in_.get(), inSize);
        if (got == 0) rawEnded_ = true;
        z.next_in = reinterpret_cast<std::uint8_t*>(in_.get());
        z.avail_in = static_cast<std::uint32_t>(got);
      }
      const int rc = isal_inflate(&z);
      if (rc != ISAL_DECOMP_OK)
        throw FeedError(name_ + ": the zip member is corrupt (" + inflateerror(rc) + ")");
      if (z.block_state == ISAL_BLOCK_FINISH) {
        ended_ = true;
        break;
      }
      if (z.next_out == out && rawEnded_ && z.avail_in == 0)
        throw FeedError(name_ + ": the zip member is truncated: its compressed data ends early");
    }
    const auto got = static_cast<std::size_t>(z.next_out - out);
    total_ += got;
    if (total_ > declared_)
      throw FeedError(name_ + ": the zip member inflates past the " + std::to_string(declared_) +
                      " bytes its header declares");
    if (ended_) {
      if (total_ < declared_)
        throw FeedError(name_ + ": the zip member ends after " + std::to_string(total_) + " of the " +
                        std::to_string(declared_) + " bytes its header declares");
      if (z.crc != crc_) throw FeedError(name_ + ": the zip member is corrupt (its CRC does not match)");
    }
    return got;
  }

 private:
  static std::string inflateerror(int rc) {
    switch (rc) {
      case ISAL_INVALID_BLOCK: return "invalid deflate block";
      case ISAL_INVALID_SYMBOL: return "invalid deflate symbol";
      case ISAL_INVALID_LOOKBACK: return "invalid distance too far back";
      case ISAL_NEED_DICT: return "a preset dictionary is needed";
      default: return "inflate failed (" + std::to_string(rc) + ")";
    }
  }

  std::unique_ptr<ByteSource> raw_;
  std::uint64_t declared_;
  std::uint32_t crc_;
  std::string name_;
  static constexpr std::size_t inSize = 1 << 18;
  std::unique_ptr<char[]> in_;
  std::unique_ptr<inflate_state> state_;
  std::uint64_t total_ = 0;
  bool ended_ = false;
  bool rawEnded_ = false;
};

// Buffers filled by a thread, handed over whole.
class AheadSource : public ByteSource {
 public:
  explicit AheadSource(std::unique_ptr<ByteSource> source)
      : source_(std::move(source)), ahead_(depth, [this](std::vector<char>& b) { return fill(b); }) {}
  std::size_t read(char* buf, std::size_t n) override {
    if (pos_ == data_.size()) {
      pos_ = 0;
      if (!ahead_.next(data_)) return 0;
    }
    const std::size_t k = std::min(n, data_.size() - pos_);
    std::memcpy(buf, data_.data() + pos_, k);
    pos_ += k;
    return k;
  }

 private:
  // A chunk the inflating thread writes stays in its cache; more of them
  // keep it inflating while the smaller tables are read.
  static constexpr std::size_t chunk = 1 << 18;
  static constexpr std::size_t depth = 8;
  // A whole chunk, unless the source ends.
  // The first is small: the header line is read without waiting for a
  // whole chunk.
  bool fill(std::vector<char>& b) {
    const std::size_t want = first_ ? (16u << 10) : chunk;
    first_ = false;
    b.resize(want);
    std::size_t got = 0;
    while (got < want) {
      const std::size_t k = source_->read(b.data() + got, want - got);
      if (k == 0) break;
      got += k;
    }
    b.resize(got);
    return got == want;
  }
  bool first_ = true;

  std::unique_ptr<ByteSource> source_;
  std::vector<char> data_;
  std::size_t pos_ = 0;
  Pipeline<std::vector<char>> ahead_;  // last: its thread reads source_
};

}  // namespace

const char* kindof(unsigned mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

namespace {

std::string notregular(const std::string& path, mode_t mode) {
  return path + ": cannot be read: it is " + std::string(kindof(mode)) + ", not a regular file";
}

// The declared size from which a member is read ahead in a thread.
constexpr std::uint64_t aheadFrom = 4u << 20;

const char* const tableNames[] = {"stops.txt", "trips.txt", "stop_times.txt", "routes.txt",
                                  "calendar.txt", "calendar_dates.txt", "agency.txt"};

}  // namespace

std::unique_ptr<ByteSource> readahead(std::unique_ptr<ByteSource> source) {
  return std::make_unique<AheadSource>(std::move(source));
}

Feed::Feed(const std::string& path, const std::string& shown) : path_(path), shown_(shown.empty() ? path : shown) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    throw FeedError(shown_ + ": cannot be opened (" + std::strerror(errno) + ")");
  if (S_ISDIR(st.st_mode)) return;
  // A FIFO would wait for a writer, and holds no zip that can be read.
  if (!S_ISREG(st.st_mode)) throw FeedError(notregular(shown_, st.st_mode));
  // Opened without waiting, should it have been replaced meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw FeedError(shown_ + ": not a readable zip (it cannot be opened: " + std::strerror(errno) + ")");
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = errno;
    ::close(fd);
    if (!S_ISREG(st.st_mode)) throw FeedError(notregular(shown_, st.st_mode));
    throw FeedError(shown_ + ": not a readable zip (it cannot be opened: " + std::strerror(error) + ")");
  }
  try {
    zip_ = std::make_shared<const ZipArchive>(fd, static_cast<std::uint64_t>(st.st_size));
  } catch (const ZipError& e) {
    throw FeedError(shown_ + ": not a readable zip (" + e.what() + ")");
  }
  // The tables stand at the top, or all in one folder.
  std::set<std::string> folders, members;
  bool top = false;
  for (const ZipEntry& e : zip_->entries()) {
    const std::string& s = e.name;
    const std::size_t slash = s.rfind('/');
    const std::string base = slash == std::string::npos ? s : s.substr(slash + 1);
    // Which of two members of one name is read depends on the reader: no
    // table may be there twice.
    if (base.ends_with(".txt") && !members.insert(s).second) throw FeedError(shown_ + ": the zip holds " + s + " twice");
    bool known = false;
    for (const char* t : tableNames) known = known || base == t;
    if (!known) continue;
    if (slash == std::string::npos) top = true;
    else if (s.find('/') == slash && s.rfind("__MACOSX/", 0) != 0) folders.insert(s.substr(0, slash + 1));
  }
  if (!top && folders.size() == 1) prefix_ = *folders.begin();
  if (zip_->entries().empty()) throw FeedError(shown_ + ": the zip is empty");
}

Feed::~Feed() = default;

bool Feed::has(const std::string& table) const {
  if (zip_) return zip_->find(prefix_ + table) != nullptr;
  struct stat st {};
  return ::stat((path_ + "/" + table).c_str(), &st) == 0;
}

std::uint64_t Feed::size(const std::string& table) const {
  if (zip_) {
    const ZipEntry* e = zip_->find(prefix_ + table);
    return e == nullptr ? 0 : e->size;
  }
  struct stat st {};
  return ::stat((path_ + "/" + table).c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

namespace {

// A member of an archive as a stream, its size and CRC held to its central
// directory entry.
std::unique_ptr<ByteSource> member(const std::shared_ptr<const ZipArchive>& archive, const std::string& path,
                                   const std::string& name, const std::string& table) {
  const ZipEntry* e = archive->find(name);
  if (e == nullptr) throw FeedError(table + ": the required file is missing from " + path);
  std::uint64_t at = 0;
  try {
    at = archive->datastart(*e);
  } catch (const ZipError& x) {
    throw FeedError(table + ": the zip member cannot be read (" + x.what() + ")");
  }
  if (e->method == ZipArchive::stored && e->packed != e->size)
    throw FeedError(table + ": the zip member holds " + std::to_string(e->packed) + " bytes, not the " +
                    std::to_string(e->size) + " its header declares");
  auto raw = std::make_unique<RangeSource>(archive, at, e->packed, table);
  if (e->method == ZipArchive::deflated) return std::make_unique<DeflateSource>(std::move(raw), e->size, e->crc, table);
  return std::make_unique<StoredSource>(std::move(raw), e->crc, table);
}

}  // namespace

std::unique_ptr<ByteSource> Feed::open(const std::string& table, bool background) const {
  // A smaller member is read sooner than a thread for it would start.
  background = background && size(table) >= aheadFrom;
  std::unique_ptr<ByteSource> source;
  if (zip_) {
    source = member(zip_, shown_, prefix_ + table, table);
  } else {
    const std::string p = path_ + "/" + table;
    // Opened without waiting (a FIFO would wait for a writer), then judged.
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) {
      const int error = errno;
      if (error == ENOENT) throw FeedError(table + ": the required file is missing from " + path_);
      if (::stat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) throw FeedError(notregular(p, st.st_mode));
      throw FeedError(p + ": cannot be opened (" + std::strerror(error) + ")");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      const int error = errno;
      ::close(fd);
      if (!S_ISREG(st.st_mode)) throw FeedError(notregular(p, st.st_mode));
      throw FeedError(p + ": cannot be opened (" + std::strerror(error) + ")");
    }
    source = std::make_unique<FileSource>(fd, table);
  }
  if (background) source = readahead(std::move(source));
  return source;
}

std::unique_ptr<CsvReader> Feed::table(const std::string& name, bool required, bool background) const {
  if (!required && !has(name)) return nullptr;
  auto reader = std::make_unique<CsvReader>(open(name, background), name);
  if (!reader->header()) {
    if (required) throw FeedError(name, 1, "", "the file is empty: it has no header line");
    return nullptr;
  }
  return reader;
}

}  // namespace quaywise::gtfs
