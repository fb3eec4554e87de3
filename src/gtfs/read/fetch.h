// Feeds named by an http:// or https:// URL, downloaded to a file of this
// machine: the commands ask for a local zip and read that.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quaywise::gtfs {

// FEED is an http:// or https:// URL (the scheme in any case).
bool isurl(const std::string& feed);

// A URL as messages and kept files show it: without the password of its
// user part ("http://alice@host/", never "http://alice:s3cret@host/").
std::string withoutpassword(const std::string& url);

struct FetchLimits {
  long connectSeconds = 30;    // to make the connection
  long slowBytes = 1024;       // a transfer slower than this a second...
  long slowSeconds = 60;       // ...for this long fails
  long totalSeconds = 30 * 60; // the whole download, connection included
  long redirects = 5;
  std::uint64_t maxBytes = std::uint64_t{2} << 30;  // --max-download
};

// The most bytes of response headers taken from a server.
inline constexpr std::size_t headerLimit = 256 * 1024;

// What a server answered a download: the status of the last response, its
// validators and the bytes of its body that were kept.
struct Answer {
  long status = 0;
  std::string reason;
  std::string etag, lastModified;
  std::uint64_t bytes = 0;
  // "304 Not Modified": the status and the reason, printable.
  std::string told() const;
};

// A download asked for again: the validators of an earlier one.
struct Validators {
  std::string etag, lastModified;
};

// Downloads URL with the limits, the body of a 200 written to the open
// file fd (a regular file, at its end) or appended to into (fd < 0). A
// failed transfer (no connection, too slow, too long, too large, cut
// short, the file not written) throws FeedError naming the URL shown
// without its password; any status is answered, the body read only for a
// 200. With ask, the validators are sent as If-None-Match and
// If-Modified-Since.
Answer download(const std::string& url, const FetchLimits& limits, int fd, std::string* into = nullptr,
                const Validators* ask = nullptr);

// The body of URL answered 200, in memory (at most limits.maxBytes); any
// other status throws FeedError.
std::string downloadbytes(const std::string& url, const FetchLimits& limits = {});

// FEED as a path to read: a path as given, or a URL downloaded. Throws
// FeedError (one message, the URL named) when the download fails.
class LocalFeed {
 public:
  // A URL is downloaded afresh to a file without a name, gone when this
  // ends (or the program is killed).
  explicit LocalFeed(const std::string& feed, const FetchLimits& limits = {});
  // A URL is asked for again with the validators kept in DIR (keptfolder),
  // and the copy kept there is read when the server answers 304; afresh,
  // it is downloaded without them. The download's file is made in the
  // kept folder (else DIR, else the temporary folder), so that keeping it
  // costs no second copy.
  LocalFeed(const std::string& feed, const std::string& dir, const FetchLimits& limits = {}, bool afresh = false);
  LocalFeed(const LocalFeed&) = delete;
  LocalFeed& operator=(const LocalFeed&) = delete;
  ~LocalFeed();

  const std::string& path() const { return path_; }
  // FEED as messages name it.
  const std::string& shown() const { return shown_; }
  // What the download did, one line; empty for a path.
  const std::string& note() const { return note_; }
  // What was wrong with the kept state, each a line; the download went on
  // without it.
  const std::vector<std::string>& warnings() const { return warnings_; }
  // Whether the copy kept in DIR is what path() reads (a 304).
  bool readkept() const { return readkept_; }
  // With a DIR, the file of a download answered 200 with validators, to be
  // kept in keptfolder(DIR); else empty.
  const std::string& tokeep() const { return tokeep_; }
  // The validators kept beside it, as keptValidators holds them.
  std::string validators() const;

 private:
  bool kept(Validators& ask);
  void fetch(const Validators* ask, const FetchLimits& limits);
  std::string url_;
  std::string dir_;
  std::string path_;
  std::string shown_;
  std::string note_;
  std::string tokeep_;
  std::vector<std::string> warnings_;
  bool readkept_ = false;
  int fd_ = -1;       // the download, or the kept copy read
  std::string name_;  // the download's name, where it could not be let go of
  Validators got_;
};

// DIR/.quaywise-gtfs: the last download of menu's FEED and its validators.
std::string keptfolder(const std::string& dir);

// The names of the kept copy and of its validators in keptfolder(DIR).
inline constexpr const char* keptZip = "feed.zip";
inline constexpr const char* keptValidators = "validators";

}  // namespace quaywise::gtfs
