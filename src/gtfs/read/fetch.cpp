#include "gtfs/read/fetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "version/version.h"
#include "text/printable.h"
#include "gtfs/read/csv.h"
#include "gtfs/read/feed.h"

namespace quaywise::gtfs {

namespace {

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

bool hascontrols(const std::string& s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
  return false;
}

std::string useragent() { return std::string("quaywise-gtfs/") + programVersion; }

std::string why(int e) { return std::strerror(e); }

bool writeall(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// One transfer: the last response's status and validators, the body
// written to fd while that status is 200.
struct Transfer {
  int fd = -1;
  long status = 0;
  std::string reason;
  std::string etag, lastModified;
  curl_off_t written = 0;
  int writeError = 0;
  bool abandoned = false;
};

std::size_t onheader(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string line(data, size * n);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (after a redirect, a 100 or a proxy's CONNECT).
    const std::size_t blank = line.find(' ');
    t->status = blank == std::string::npos ? 0 : std::strtol(line.c_str() + blank + 1, nullptr, 10);
    const std::size_t second = blank == std::string::npos ? std::string::npos : line.find(' ', blank + 1);
    t->reason = second == std::string::npos ? "" : trim(line.substr(second + 1));
    t->etag.clear();
    t->lastModified.clear();
    return size * n;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) return size * n;
  const std::string name = lower(trim(line.substr(0, colon)));
  const std::string value = trim(line.substr(colon + 1));
  // A value that could not be sent back as it came is not kept.
  if (hascontrols(value)) return size * n;
  if (name == "etag") t->etag = value;
  else if (name == "last-modified") t->lastModified = value;
  return size * n;
}

std::size_t onbody(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (t->status != 200) {
    // An error's page is not read.
    t->abandoned = true;
    return 0;
  }
  if (!writeall(t->fd, data, size * n)) {
    t->writeError = errno == 0 ? EIO : errno;
    return 0;
  }
  t->written += static_cast<curl_off_t>(size * n);
  return size * n;
}

// libcurl is set up at the first download.
void startcurl() {
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (init != CURLE_OK) throw FeedError(std::string("libcurl cannot be started (") + curl_easy_strerror(init) + ")");
}

struct Easy {
  Easy() : h(curl_easy_init()) {}
  Easy(const Easy&) = delete;
  Easy& operator=(const Easy&) = delete;
  CURL* h;
  curl_slist* headers = nullptr;
  ~Easy() {
    curl_slist_free_all(headers);
    if (h != nullptr) curl_easy_cleanup(h);
  }
};

void setup(Easy& e, Transfer& t, const std::string& url, const std::string& agent, const FetchLimits& limits,
           char* error) {
  const auto set = [&e](CURLoption option, auto value) { curl_easy_setopt(e.h, option, value); };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, limits.redirects);
  set(CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
  set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
  // Certificates are checked against the system's store, always.
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_USERAGENT, agent.c_str());
  set(CURLOPT_HTTPHEADER, e.headers);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_ERRORBUFFER, error);
  set(CURLOPT_HEADERFUNCTION, onheader);
  set(CURLOPT_HEADERDATA, &t);
  set(CURLOPT_WRITEFUNCTION, onbody);
  set(CURLOPT_WRITEDATA, &t);
}

std::string bytes(curl_off_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// A file of the temporary folder (TMPDIR, else /tmp), open for writing.
std::string tempfile(int& fd) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quaywise-gtfs-XXXXXX.zip";
  fd = ::mkostemps(path.data(), 4, O_CLOEXEC);
  if (fd < 0) throw FeedError(path + ": the download cannot be written (" + why(errno) + ")");
  return path;
}

}  // namespace

bool isurl(const std::string& feed) {
  const std::string s = lower(feed.substr(0, 8));
  return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0;
}

std::string keptfolder(const std::string& dir) { return dir + "/.quaywise-gtfs"; }

LocalFeed::LocalFeed(const std::string& feed, const FetchLimits& limits) : LocalFeed(feed, "", limits) {}

LocalFeed::LocalFeed(const std::string& feed, const std::string& dir, const FetchLimits& limits)
    : dir_(dir), path_(feed), shown_(feed) {
  if (!isurl(feed)) return;
  url_ = feed;
  shown_ = printable(feed);
  Validators ask;
  const bool asked = !dir.empty() && kept(ask);
  fetch(asked ? &ask : nullptr, limits);
  if (!asked || !download_.path.empty()) return;
  // A kept copy that no longer reads as a feed would be answered 304 for
  // ever: it is asked for once more without the validators.
  try {
    const Feed copy(path_, path_);
  } catch (const FeedError& e) {
    path_ = feed;
    fetch(nullptr, limits);
    note_ += " afresh, the kept copy unread (" + printable(e.what()) + ")";
  }
}

bool LocalFeed::kept(Validators& ask) const {
  // The validators count only for the URL they came from, with its copy.
  const std::string folder = keptfolder(dir_);
  std::ifstream in(folder + "/" + keptValidators, std::ios::binary);
  bool same = false;
  for (std::string line; std::getline(in, line);) {
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon), value = line.substr(colon + 2);
    if (name == "URL") same = value == url_;
    else if (name == "ETag") ask.etag = value;
    else if (name == "Last-Modified") ask.lastModified = value;
  }
  struct stat st {};
  return same && (!ask.etag.empty() || !ask.lastModified.empty()) &&
         ::stat((folder + "/" + keptZip).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

LocalFeed::Temporary::~Temporary() {
  if (!path.empty()) ::unlink(path.c_str());
}

void LocalFeed::fetch(const Validators* ask, const FetchLimits& limits) {
  try {
    startcurl();
  } catch (const FeedError& x) {
    throw FeedError(shown_ + ": cannot be downloaded: " + x.what());
  }
  Easy e;
  if (e.h == nullptr) throw FeedError(shown_ + ": cannot be downloaded (libcurl cannot start a transfer)");
  Transfer t;
  download_.path = tempfile(t.fd);
  char error[CURL_ERROR_SIZE] = "";
  if (ask != nullptr) {
    if (!ask->etag.empty()) e.headers = curl_slist_append(e.headers, ("If-None-Match: " + ask->etag).c_str());
    if (!ask->lastModified.empty())
      e.headers = curl_slist_append(e.headers, ("If-Modified-Since: " + ask->lastModified).c_str());
  }
  const std::string agent = useragent();
  setup(e, t, url_, agent, limits, error);
  const CURLcode rc = curl_easy_perform(e.h);
  const int closed = ::close(t.fd) == 0 ? 0 : errno;
  const std::string detail = printable(error[0] != '\0' ? error : curl_easy_strerror(rc));
  if (t.writeError != 0 || (rc == CURLE_OK && closed != 0))
    throw FeedError(shown_ + ": the download cannot be written to " + download_.path + " (" +
                    why(t.writeError != 0 ? t.writeError : closed) + ")");
  if (rc == CURLE_TOO_MANY_REDIRECTS)
    throw FeedError(shown_ + ": cannot be downloaded: more than " + std::to_string(limits.redirects) + " redirects");
  if (rc == CURLE_PARTIAL_FILE)
    throw FeedError(shown_ + ": the download was cut short after " + bytes(t.written) + " (" + detail + ")");
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && t.abandoned))
    throw FeedError(shown_ + ": cannot be downloaded (" + detail + ")");
  const std::string answer = std::to_string(t.status) + (t.reason.empty() ? "" : " " + printable(t.reason));
  if (t.status == 304 && ask != nullptr) {
    ::unlink(download_.path.c_str());
    download_.path.clear();
    path_ = keptfolder(dir_) + "/" + keptZip;
    note_ = shown_ + ": not modified (" + answer + "): the copy kept in " + printable(keptfolder(dir_)) + "/ is read";
    return;
  }
  if (t.status != 200) throw FeedError(shown_ + ": cannot be downloaded: the server answered " + answer);
  path_ = download_.path;
  got_ = {t.etag, t.lastModified};
  note_ = shown_ + ": downloaded, " + bytes(t.written);
}

std::string LocalFeed::validators() const {
  std::string text = "URL: " + url_ + "\n";
  if (!got_.etag.empty()) text += "ETag: " + got_.etag + "\n";
  if (!got_.lastModified.empty()) text += "Last-Modified: " + got_.lastModified + "\n";
  return text;
}

}  // namespace quaywise::gtfs
