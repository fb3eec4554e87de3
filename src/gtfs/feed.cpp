/*
 * Opens a GTFS feed that is a zip or a folder and serves each table as a stream of bytes under a
 * CsvReader. The constructor settles which of the two it is: a null zip_ means a folder, and
 * prefix_ names the folder inside a zip. table calls open, which picks a source that reads a file
 * or inflates a member and, for large tables on request, wraps it in one that reads ahead in a
 * thread. Sources show their end by a read of 0 bytes and a failed read by a FeedError.
 */
#include "gtfs/feed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <isa-l/igzip_lib.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "gtfs/pipeline.h"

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

class ZipSource : public ByteSource {
 public:
  ZipSource(zip_file_t* file, zip_uint64_t declared, std::string name)
      : file_(file), declared_(declared), name_(std::move(name)) {}
  ~ZipSource() override { zip_fclose(file_); }
  std::size_t read(char* buf, std::size_t n) override {
    // n must be above 0: a read of 0 bytes is taken for the end and fails while total_ is below
    // declared_. A member declared at 100 bytes fails at 101, or at an end after 99.
    const zip_int64_t got = zip_fread(file_, buf, n);
    if (got < 0) throw FeedError(name_ + ": the zip member cannot be inflated (" + zip_file_strerror(file_) + ")");
    total_ += static_cast<zip_uint64_t>(got);
    if (total_ > declared_)
      throw FeedError(name_ + ": the zip member inflates past the " + std::to_string(declared_) +
                      " bytes its header declares");
    if (got == 0 && total_ < declared_)
      throw FeedError(name_ + ": the zip member ends after " + std::to_string(total_) + " of the " +
                      std::to_string(declared_) + " bytes its header declares");
    return static_cast<std::size_t>(got);
  }

 private:
  zip_file_t* file_;
  zip_uint64_t declared_;
  zip_uint64_t total_ = 0;
  std::string name_;
};

// A deflated member inflated here (ISA-L), so that its size and its CRC are
// held to what the headers declare. The zip CRC-32 is gzip's, which ISA-L
// keeps of its output.
class DeflateSource : public ByteSource {
 public:
  DeflateSource(zip_file_t* raw, zip_uint64_t declared, std::uint32_t crc, std::string name)
      : raw_(raw), declared_(declared), crc_(crc), name_(std::move(name)), in_(new char[inSize]),
        state_(new inflate_state) {
    // Neither is cleared first: the buffer's pages are touched only as far as
    // the member fills them, and isal_inflate_init sets up what it reads.
    isal_inflate_init(state_.get());
    // Set after the init, which clears it. The data is bare deflate without a gzip header, and the
    // flag makes ISA-L sum up the output in z.crc all the same.
    state_->crc_flag = ISAL_GZIP_NO_HDR;
  }
  ~DeflateSource() override { zip_fclose(raw_); }
  std::size_t read(char* buf, std::size_t n) override {
    if (ended_ || n == 0) return 0;
    inflate_state& z = *state_;
    auto* const out = reinterpret_cast<std::uint8_t*>(buf);
    z.next_out = out;
    // avail_out is a 32-bit count, so a larger buffer is filled in part only and the next read
    // goes on.
    z.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(n, 1u << 30));
    // Goes round until at least one byte is out, because the caller would take 0 for the end.
    while (z.next_out == out) {
      if (z.avail_in == 0 && !rawEnded_) {
        const zip_int64_t got = zip_fread(raw_, in_.get(), inSize);
        if (got < 0) throw FeedError(name_ + ": the zip member cannot be read (" + zip_file_strerror(raw_) + ")");
        // No more input does not mean no more output: ISA-L may still hold some, so it is called
        // again with avail_in at 0.
        if (got == 0) rawEnded_ = true;
        z.next_in = reinterpret_cast<std::uint8_t*>(in_.get());
        z.avail_in = static_cast<std::uint32_t>(got);
      }
      const int rc = isal_inflate(&z);
      if (rc != ISAL_DECOMP_OK)
        throw FeedError(name_ + ": the zip member is corrupt (" + inflateerror(rc) + ")");
      // The final block is done. Bytes put out in this round are still returned below, and ended_
      // makes the next read give 0.
      if (z.block_state == ISAL_BLOCK_FINISH) {
        ended_ = true;
        break;
      }
      // Without input or output there is no way on, and the loop would never end.
      if (z.next_out == out && rawEnded_ && z.avail_in == 0)
        throw FeedError(name_ + ": the zip member is truncated: its compressed data ends early");
    }
    const auto got = static_cast<std::size_t>(z.next_out - out);
    total_ += got;
    if (total_ > declared_)
      throw FeedError(name_ + ": the zip member inflates past the " + std::to_string(declared_) +
                      " bytes its header declares");
    // The CRC covers the whole output, so it can be judged only here. Earlier reads have been
    // handed over by then, and a mismatch shows as an exception in place of the last one.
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

  zip_file_t* raw_;
  zip_uint64_t declared_;
  std::uint32_t crc_;
  std::string name_;
  static constexpr std::size_t inSize = 1 << 18;
  std::unique_ptr<char[]> in_;
  std::unique_ptr<inflate_state> state_;
  zip_uint64_t total_ = 0;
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
  // Sixteen chunks of 256 KiB make 4 MiB, the size from which open starts a thread at all.
  static constexpr std::size_t depth = 16;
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
    // False marks the last buffer. A source of 300000 bytes comes as 16384, 262144 and 21472, and
    // the last is short. If the source ends just at a buffer's edge, an empty one follows.
    return got == want;
  }
  // Set before ahead_ can start calling fill, and used by fill alone from then on.
  bool first_ = true;

  std::unique_ptr<ByteSource> source_;
  std::vector<char> data_;
  std::size_t pos_ = 0;
  Pipeline<std::vector<char>> ahead_;  // last: its thread reads source_
};

// What a file that is not a regular one is, for a message.
const char* kindof(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string notregular(const std::string& path, mode_t mode) {
  return path + ": cannot be read: it is " + std::string(kindof(mode)) + ", not a regular file";
}

// The declared size from which a member is read ahead in a thread.
constexpr std::uint64_t aheadFrom = 4u << 20;

// Only these names count when the constructor looks for the folder and for double members; other
// entries of the zip are passed over.
const char* const tableNames[] = {"stops.txt", "trips.txt", "stop_times.txt", "routes.txt",
                                  "calendar.txt", "calendar_dates.txt", "agency.txt"};

}  // namespace

std::unique_ptr<ByteSource> readahead(std::unique_ptr<ByteSource> source) {
  return std::make_unique<AheadSource>(std::move(source));
}

// zip_discard closes the archive without writing anything back, which suits a read-only handle.
struct Feed::Zip {
  zip_t* archive = nullptr;
  ~Zip() {
    if (archive != nullptr) zip_discard(archive);
  }
};

Feed::Feed(const std::string& path, const std::string& shown) : path_(path), shown_(shown.empty() ? path : shown) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    throw FeedError(shown_ + ": cannot be opened (" + std::strerror(errno) + ")");
  // Leaves zip_ null, by which has, size and open know that the feed is a folder.
  if (S_ISDIR(st.st_mode)) return;
  // libzip would wait for a writer of a FIFO, and reads no zip from one.
  if (!S_ISREG(st.st_mode)) throw FeedError(notregular(shown_, st.st_mode));
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) {
    zip_error_t e;
    zip_error_init_with_code(&e, error);
    std::string why = zip_error_strerror(&e);
    zip_error_fini(&e);
    throw FeedError(shown_ + ": not a readable zip (" + why + ")");
  }
  zip_ = std::make_unique<Zip>();
  zip_->archive = archive;
  // The tables stand at the top, or all in one folder.
  std::set<std::string> folders, members;
  bool top = false;
  const zip_int64_t n = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    // Names are taken as raw bytes, and the lookups later pass the same flag, so both see one
    // spelling.
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (name == nullptr) continue;
    const std::string s = name;
    const std::size_t slash = s.rfind('/');
    const std::string base = slash == std::string::npos ? s : s.substr(slash + 1);
    bool known = false;
    for (const char* t : tableNames) known = known || base == t;
    if (!known) continue;
    // Which of two members of one name is read depends on the reader.
    if (!members.insert(s).second) throw FeedError(shown_ + ": the zip holds " + s + " twice");
    // Only a table directly inside a folder counts: gtfs/stops.txt adds "gtfs/", a/b/stops.txt
    // adds nothing. __MACOSX is a folder that macOS adds to its archives, and it must not count as
    // a second one.
    if (slash == std::string::npos) top = true;
    else if (s.find('/') == slash && s.rfind("__MACOSX/", 0) != 0) folders.insert(s.substr(0, slash + 1));
  }
  // Tables at the top win over those in folders. With two folders prefix_ stays empty, so the
  // lookups go to the top and find none of them.
  if (!top && folders.size() == 1) prefix_ = *folders.begin();
  if (n == 0) throw FeedError(shown_ + ": the zip is empty");
}

Feed::~Feed() = default;

bool Feed::has(const std::string& table) const {
  if (zip_) return zip_name_locate(zip_->archive, (prefix_ + table).c_str(), ZIP_FL_ENC_RAW) >= 0;
  struct stat st {};
  return ::stat((path_ + "/" + table).c_str(), &st) == 0;
}

// 0 stands for missing or unknown as well, and is too small for open to start a thread.
std::uint64_t Feed::size(const std::string& table) const {
  if (zip_) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip_->archive, (prefix_ + table).c_str(), ZIP_FL_ENC_RAW, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0)
      return 0;
    return st.size;
  }
  struct stat st {};
  return ::stat((path_ + "/" + table).c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

namespace {

// A zip member's stream with an archive handle of its own: libzip reads one
// archive from one thread at a time.
class OwnArchive : public ByteSource {
 public:
  OwnArchive(zip_t* archive, std::unique_ptr<ByteSource> source) : archive_(archive), source_(std::move(source)) {}
  ~OwnArchive() override {
    // The member's handle belongs to the archive, so it is closed first.
    source_.reset();
    zip_discard(archive_);
  }
  std::size_t read(char* buf, std::size_t n) override { return source_->read(buf, n); }

 private:
  zip_t* archive_;
  std::unique_ptr<ByteSource> source_;
};

// A member of an archive as a stream, its sizes and CRC held to its headers.
std::unique_ptr<ByteSource> member(zip_t* archive, const std::string& path, const std::string& name,
                                   const std::string& table) {
  const zip_int64_t index = zip_name_locate(archive, name.c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) throw FeedError(table + ": the required file is missing from " + path);
  zip_stat_t st;
  zip_stat_init(&st);
  // The declared size must be known, since both sources hold their output to it.
  if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0)
    throw FeedError(table + ": the zip member cannot be read (" + zip_strerror(archive) + ")");
  // DeflateSource is used only when the CRC to compare with is known and the data is not marked as
  // encrypted; other members are left to libzip to decode.
  const bool deflated = (st.valid & ZIP_STAT_COMP_METHOD) != 0 && st.comp_method == ZIP_CM_DEFLATE &&
                        (st.valid & ZIP_STAT_CRC) != 0 &&
                        ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) == 0 || st.encryption_method == ZIP_EM_NONE);
  if (!deflated && st.comp_method == ZIP_CM_STORE && (st.valid & ZIP_STAT_COMP_SIZE) != 0 && st.comp_size != st.size)
    throw FeedError(table + ": the zip member holds " + std::to_string(st.comp_size) + " bytes, not the " +
                    std::to_string(st.size) + " its header declares");
  // With ZIP_FL_COMPRESSED libzip hands out the bytes as they are stored, for DeflateSource to
  // inflate; with 0 it decodes them itself.
  zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), deflated ? ZIP_FL_COMPRESSED : 0);
  if (f == nullptr) throw FeedError(table + ": the zip member cannot be read (" + zip_strerror(archive) + ")");
  if (deflated) return std::make_unique<DeflateSource>(f, st.size, st.crc, table);
  return std::make_unique<ZipSource>(f, st.size, table);
}

}  // namespace

std::unique_ptr<ByteSource> Feed::open(const std::string& table, bool background) const {
  // A smaller member is read sooner than a thread for it would start.
  background = background && size(table) >= aheadFrom;
  std::unique_ptr<ByteSource> source;
  if (zip_ && background) {
    // The thread reads through an archive handle of its own.
    int error = 0;
    zip_t* own = zip_open(path_.c_str(), ZIP_RDONLY, &error);
    if (own == nullptr) throw FeedError(shown_ + ": not a readable zip (it cannot be opened a second time)");
    try {
      source = std::make_unique<OwnArchive>(own, member(own, shown_, prefix_ + table, table));
    } catch (...) {
      // Reached only while no OwnArchive has taken over the handle; after that its destructor
      // closes it.
      zip_discard(own);
      throw;
    }
  } else if (zip_) {
    source = member(zip_->archive, shown_, prefix_ + table, table);
  } else {
    const std::string p = path_ + "/" + table;
    // Opened without waiting (a FIFO would wait for a writer), then judged.
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) {
      // Kept because the stat below may overwrite errno.
      const int error = errno;
      if (error == ENOENT) throw FeedError(table + ": the required file is missing from " + path_);
      // Some special files, a socket for one, cannot be opened at all; the message then names the
      // kind.
      if (::stat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) throw FeedError(notregular(p, st.st_mode));
      throw FeedError(p + ": cannot be opened (" + std::strerror(error) + ")");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Judged by the descriptor, not the path, so it is the opened file that is checked. O_NONBLOCK
    // is taken off again for the plain reads that follow.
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
  // Asked first because open throws for a missing table. An optional table that is missing or
  // empty gives null, so callers must test for it.
  if (!required && !has(name)) return nullptr;
  auto reader = std::make_unique<CsvReader>(open(name, background), name);
  if (!reader->header()) {
    if (required) throw FeedError(name + ":1: the file is empty: it has no header line");
    return nullptr;
  }
  return reader;
}

}  // namespace quaywise::gtfs
