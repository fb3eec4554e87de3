// A GTFS feed: a zip with its tables at the top or in one folder inside it,
// or a folder of the tables. Tables are read as streams.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gtfs/read/csv.h"

namespace quaywise::gtfs {

class ZipArchive;

class Feed {
 public:
  // Throws FeedError when the path is neither a readable zip nor a folder.
  // Messages name the feed as shown (a downloaded zip by its URL), else by
  // its path.
  explicit Feed(const std::string& path, const std::string& shown = "");
  ~Feed();
  Feed(const Feed&) = delete;
  Feed& operator=(const Feed&) = delete;

  bool has(const std::string& table) const;
  // The table's size in bytes as the zip declares it or the file has it; 0
  // when unknown.
  std::uint64_t size(const std::string& table) const;
  // The table's bytes; throws FeedError when it is missing or unreadable.
  // With background set, a thread reads (and inflates) ahead of the caller.
  std::unique_ptr<ByteSource> open(const std::string& table, bool background = false) const;
  // A table opened as CSV with its header read; nullptr when the file is
  // absent and not required.
  std::unique_ptr<CsvReader> table(const std::string& name, bool required, bool background = false) const;

 private:
  std::string path_;
  std::string shown_;
  std::string prefix_;
  // Shared with the members' streams, which read through its descriptor.
  std::shared_ptr<const ZipArchive> zip_;
};

// Reads a source ahead in a thread of its own, handing over whole buffers.
std::unique_ptr<ByteSource> readahead(std::unique_ptr<ByteSource> source);

// What a file that is not a regular one is, for a message: "a folder",
// "a FIFO", "a symbolic link", ... (st_mode).
const char* kindof(unsigned mode);

}  // namespace quaywise::gtfs
