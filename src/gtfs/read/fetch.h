// Feeds named by an http:// or https:// URL, downloaded to a file of this
// machine: the commands ask for a local zip and read that.
#pragma once

#include <memory>
#include <string>

namespace quaywise::gtfs {

// FEED is an http:// or https:// URL (the scheme in any case).
bool isurl(const std::string& feed);

struct FetchLimits {
  long connectSeconds = 30;  // to make the connection
  long stallSeconds = 60;    // with no byte arriving
  long redirects = 5;
};

// FEED as a path to read: a path as given, or a URL downloaded. Throws
// FeedError (one message, the URL named) when the download fails.
class LocalFeed {
 public:
  // A URL is downloaded afresh to a temporary file, removed when this ends.
  explicit LocalFeed(const std::string& feed, const FetchLimits& limits = {});
  // A URL is asked for again with the validators kept in DIR (keptfolder),
  // and the copy kept there is read when the server answers 304; a copy
  // that does not open as a feed is downloaded afresh instead.
  LocalFeed(const std::string& feed, const std::string& dir, const FetchLimits& limits = {});
  LocalFeed(const LocalFeed&) = delete;
  LocalFeed& operator=(const LocalFeed&) = delete;

  const std::string& path() const { return path_; }
  // FEED as messages name it.
  const std::string& shown() const { return shown_; }
  // What the download did, one line; empty for a path.
  const std::string& note() const { return note_; }
  // With a DIR, the file of a download answered 200, to be kept in
  // keptfolder(DIR); else empty.
  const std::string& tokeep() const { return dir_.empty() ? dir_ : download_.path; }
  // The validators kept beside it, as keptValidators holds them.
  std::string validators() const;

 private:
  struct Validators {
    std::string etag, lastModified;
  };
  // The validators kept in DIR for this URL, with its copy.
  bool kept(Validators& ask) const;
  void fetch(const Validators* ask, const FetchLimits& limits);
  std::string url_;
  std::string dir_;
  std::string path_;
  std::string shown_;
  std::string note_;
  struct Temporary {
    std::string path;
    ~Temporary();
  };
  Temporary download_;  // the file of a download answered 200
  Validators got_;
};

// DIR/.quaywise-gtfs: the last download of menu's FEED and its validators.
std::string keptfolder(const std::string& dir);

// The names of the kept copy and of its validators in keptfolder(DIR).
inline constexpr const char* keptZip = "feed.zip";
inline constexpr const char* keptValidators = "validators";

}  // namespace quaywise::gtfs
