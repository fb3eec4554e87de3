#include "gtfs/read/fetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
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

std::string bytes(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// One transfer: the last response's status and validators, the body
// kept while that status is 200.
struct Transfer {
  int fd = -1;
  std::string* into = nullptr;
  std::uint64_t most = 0;
  Answer answer;
  std::size_t headerBytes = 0;
  int writeError = 0;
  bool abandoned = false;
  bool tooLarge = false;
  bool headersTooLarge = false;
};

std::size_t onheader(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->headerBytes += size * n;
  if (t->headerBytes > headerLimit) {
    t->headersTooLarge = true;
    return 0;
  }
  const std::string line(data, size * n);
  Answer& a = t->answer;
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (after a redirect, a 100 or a proxy's CONNECT).
    const std::size_t blank = line.find(' ');
    a.status = blank == std::string::npos ? 0 : std::strtol(line.c_str() + blank + 1, nullptr, 10);
    const std::size_t second = blank == std::string::npos ? std::string::npos : line.find(' ', blank + 1);
    a.reason = second == std::string::npos ? "" : trim(line.substr(second + 1));
    a.etag.clear();
    a.lastModified.clear();
    return size * n;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) return size * n;
  const std::string name = lower(trim(line.substr(0, colon)));
  const std::string value = trim(line.substr(colon + 1));
  // A value that could not be sent back as it came is not kept.
  if (hascontrols(value)) return size * n;
  if (name == "etag") a.etag = value;
  else if (name == "last-modified") a.lastModified = value;
  return size * n;
}

std::size_t onbody(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (t->answer.status != 200) {
    // An error's page is not read.
    t->abandoned = true;
    return 0;
  }
  const std::size_t got = size * n;
  if (got > t->most - t->answer.bytes) {
    t->tooLarge = true;
    return 0;
  }
  if (t->into != nullptr) {
    t->into->append(data, got);
  } else if (!writeall(t->fd, data, got)) {
    t->writeError = errno == 0 ? EIO : errno;
    return 0;
  }
  t->answer.bytes += got;
  return got;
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
  set(CURLOPT_LOW_SPEED_LIMIT, limits.slowBytes);
  set(CURLOPT_LOW_SPEED_TIME, limits.slowSeconds);
  set(CURLOPT_TIMEOUT, limits.totalSeconds);
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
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

// The host of a URL, in lower case, without its port.
std::string hostof(const std::string& url) {
  std::size_t at = url.find("://");
  at = at == std::string::npos ? 0 : at + 3;
  std::string authority = url.substr(at, url.find_first_of("/?#", at) - at);
  if (const std::size_t user = authority.rfind('@'); user != std::string::npos) authority.erase(0, user + 1);
  if (!authority.empty() && authority[0] == '[') return lower(authority.substr(1, authority.find(']') - 1));
  return lower(authority.substr(0, authority.find(':')));
}

// The proxy libcurl takes from the environment for the URL, and the
// variable that named it; empty when there is none.
std::pair<std::string, std::string> proxyfor(const std::string& url) {
  const auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v != nullptr ? v : "");
  };
  std::string no = env("no_proxy");
  if (no.empty()) no = env("NO_PROXY");
  const std::string host = hostof(url);
  for (std::size_t at = 0; at <= no.size();) {
    const std::size_t end = std::min(no.find(',', at), no.size());
    std::string entry = lower(trim(no.substr(at, end - at)));
    at = end + 1;
    if (entry == "*") return {};
    if (!entry.empty() && entry[0] == '.') entry.erase(0, 1);
    if (entry.empty()) continue;
    if (host == entry || (host.size() > entry.size() && host.ends_with("." + entry))) return {};
  }
  // Only the lower-case http_proxy: HTTP_PROXY may come from a request.
  static const char* const https[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
  static const char* const http[] = {"http_proxy", "all_proxy", "ALL_PROXY"};
  const bool secure = lower(url.substr(0, 8)) == "https://";
  for (const char* const* name = secure ? https : http; name != (secure ? std::end(https) : std::end(http)); ++name)
    if (std::string v = env(*name); !v.empty()) return {v, *name};
  return {};
}

// A file without a name in folder, open for reading and writing: gone
// when it is closed, even by a program killed. Where the file system has
// no such files, one with a name, let go of at once where /proc can still
// open it; name holds it when it could not be let go of.
int unnamedfile(const std::string& folder, std::string& name) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // Named as the folder writer names its temporary files, so that what a
  // killed import leaves in the folder is removed by the next one.
  for (int serial = 0; serial < 100; ++serial) {
    name = folder + "/.download.quaywise-gtfs-" + std::to_string(::getpid()) + "-" + std::to_string(serial) + ".tmp";
    const int named = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (named < 0 && errno == EEXIST) continue;
    if (named >= 0 && ::access(("/proc/self/fd/" + std::to_string(named)).c_str(), F_OK) == 0) {
      ::unlink(name.c_str());
      name.clear();
    }
    return named;
  }
  errno = EEXIST;
  return -1;
}

// The path that opens fd again: /proc's, else the name it has.
std::string pathof(int fd, const std::string& name) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  return name.empty() || ::access(proc.c_str(), F_OK) == 0 ? proc : name;
}

// Whether path is a folder itself, not a link to one.
bool isfolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string temporaryfolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

}  // namespace

bool isurl(const std::string& feed) {
  const std::string s = lower(feed.substr(0, 8));
  return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0;
}

std::string withoutpassword(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const std::size_t from = scheme + 3;
  const std::size_t end = std::min(url.find_first_of("/?#", from), url.size());
  const std::size_t at = url.rfind('@', end - 1);
  if (at == std::string::npos || at < from) return url;
  const std::size_t colon = url.find(':', from);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon) + url.substr(at);
}

std::string Answer::told() const { return std::to_string(status) + (reason.empty() ? "" : " " + printable(reason)); }

Answer download(const std::string& url, const FetchLimits& limits, int fd, std::string* into, const Validators* ask) {
  const std::string shown = printable(withoutpassword(url));
  try {
    startcurl();
  } catch (const FeedError& x) {
    throw FeedError(shown + ": cannot be downloaded: " + x.what());
  }
  Easy e;
  if (e.h == nullptr) throw FeedError(shown + ": cannot be downloaded (libcurl cannot start a transfer)");
  Transfer t;
  t.fd = fd;
  t.into = into;
  t.most = limits.maxBytes;
  char error[CURL_ERROR_SIZE] = "";
  if (ask != nullptr) {
    if (!ask->etag.empty()) e.headers = curl_slist_append(e.headers, ("If-None-Match: " + ask->etag).c_str());
    if (!ask->lastModified.empty())
      e.headers = curl_slist_append(e.headers, ("If-Modified-Since: " + ask->lastModified).c_str());
  }
  const std::string agent = useragent();
  setup(e, t, url, agent, limits, error);
  const CURLcode rc = curl_easy_perform(e.h);
  const std::string detail = printable(error[0] != '\0' ? error : curl_easy_strerror(rc));
  const std::string came = " (" + bytes(t.answer.bytes) + " came)";
  if (t.writeError != 0) throw FeedError(shown + ": the download cannot be written (" + why(t.writeError) + ")");
  if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
    throw FeedError(shown + ": cannot be downloaded: it is larger than " + bytes(limits.maxBytes) +
                    ", the most --max-download allows");
  if (t.headersTooLarge)
    throw FeedError(shown + ": cannot be downloaded: the server's response headers are larger than " +
                    bytes(headerLimit) + ", the most taken");
  if (rc == CURLE_TOO_MANY_REDIRECTS)
    throw FeedError(shown + ": cannot be downloaded: more than " + std::to_string(limits.redirects) + " redirects");
  if (rc == CURLE_PARTIAL_FILE)
    throw FeedError(shown + ": the download was cut short after " + bytes(t.answer.bytes) + " (" + detail + ")");
  curl_off_t started = 0;
  curl_easy_getinfo(e.h, CURLINFO_PRETRANSFER_TIME_T, &started);
  if (rc == CURLE_OPERATION_TIMEDOUT && started > 0) {
    if (detail.find("too slow") != std::string::npos)
      throw FeedError(shown + ": cannot be downloaded: slower than " + bytes(static_cast<std::uint64_t>(limits.slowBytes)) +
                      " a second for " + std::to_string(limits.slowSeconds) + " s" + came);
    throw FeedError(shown + ": cannot be downloaded: not done within " + std::to_string(limits.totalSeconds) +
                    " s, the most a download is given" + came);
  }
  if (rc == CURLE_OUT_OF_MEMORY && t.answer.bytes == 0)
    // What libcurl says of a header line past its own limit (100 KiB).
    throw FeedError(shown + ": cannot be downloaded: the server sent a response header line too long to take");
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && t.abandoned)) {
    const auto [proxy, variable] = proxyfor(url);
    if (proxy.empty()) throw FeedError(shown + ": cannot be downloaded (" + detail + ")");
    const std::string named = "the proxy " + printable(withoutpassword(proxy)) + " (" + variable + ")";
    if (started == 0 && (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_PROXY ||
                         rc == CURLE_OPERATION_TIMEDOUT))
      throw FeedError(shown + ": cannot be downloaded: " + named + " cannot be reached (" + detail + ")");
    throw FeedError(shown + ": cannot be downloaded through " + named + " (" + detail + ")");
  }
  return t.answer;
}

std::string downloadbytes(const std::string& url, const FetchLimits& limits) {
  std::string body;
  const Answer a = download(url, limits, -1, &body);
  if (a.status != 200)
    throw FeedError(printable(withoutpassword(url)) + ": cannot be downloaded: the server answered " + a.told());
  return body;
}

std::string keptfolder(const std::string& dir) { return dir + "/.quaywise-gtfs"; }

LocalFeed::LocalFeed(const std::string& feed, const FetchLimits& limits) : LocalFeed(feed, "", limits) {}

LocalFeed::LocalFeed(const std::string& feed, const std::string& dir, const FetchLimits& limits, bool afresh)
    : dir_(dir), path_(feed), shown_(feed) {
  if (!isurl(feed)) return;
  url_ = feed;
  shown_ = printable(withoutpassword(feed));
  Validators ask;
  const bool asked = !dir.empty() && !afresh && kept(ask);
  fetch(asked ? &ask : nullptr, limits);
}

LocalFeed::~LocalFeed() {
  if (fd_ >= 0) ::close(fd_);
  if (!name_.empty()) ::unlink(name_.c_str());
}

namespace {

// A file of the kept folder open as fd, opened without following a link
// or waiting for a FIFO's writer; -1 and a warning for one that is not a
// regular file.
int openkept(int folder, const std::string& shown, const char* name, std::vector<std::string>& warnings) {
  const std::string path = shown + "/" + name;
  const int fd = ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) {
    if (errno == ENOENT) return -1;
    const int error = errno;
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
      warnings.push_back(path + ": not read: it is " + kindof(st.st_mode) + ", not a regular file");
    else
      warnings.push_back(path + ": not read (" + why(error) + ")");
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    warnings.push_back(path + ": not read: it is " + kindof(st.st_mode) + ", not a regular file");
    ::close(fd);
    return -1;
  }
  return fd;
}

// At most this much of the validators is read.
constexpr std::size_t validatorsMost = 64 * 1024;

}  // namespace

bool LocalFeed::kept(Validators& ask) {
  // The validators count only for the URL they came from, with its copy.
  const std::string folder = keptfolder(dir_);
  const std::string shown = printable(folder);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) {
    struct stat st {};
    if (errno != ENOENT && ::lstat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
      warnings_.push_back(shown + ": not read: it is " + kindof(st.st_mode) + ", not a folder");
    return false;
  }
  std::string text;
  if (const int fd = openkept(dir, shown, keptValidators, warnings_); fd >= 0) {
    text.resize(validatorsMost);
    const ssize_t got = ::read(fd, text.data(), text.size());
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    ::close(fd);
  }
  bool same = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon), value = line.substr(colon + 2);
    if (name == "URL") same = value == withoutpassword(url_);
    else if (name == "ETag") ask.etag = value;
    else if (name == "Last-Modified") ask.lastModified = value;
  }
  const bool usable = same && (!ask.etag.empty() || !ask.lastModified.empty());
  const int copy = usable ? openkept(dir, shown, keptZip, warnings_) : -1;
  ::close(dir);
  if (copy < 0) return false;
  fd_ = copy;
  return true;
}

void LocalFeed::fetch(const Validators* ask, const FetchLimits& limits) {
  // The kept copy, open while it is asked for.
  const int copy = ask != nullptr ? fd_ : -1;
  fd_ = -1;
  // The download's file where keeping it needs no second copy.
  const std::string folder = !dir_.empty() && isfolder(keptfolder(dir_)) ? keptfolder(dir_)
                             : !dir_.empty() && isfolder(dir_)          ? dir_
                                                                        : temporaryfolder();
  const int fd = unnamedfile(folder, name_);
  if (fd < 0) {
    const int error = errno;
    if (copy >= 0) ::close(copy);
    throw FeedError(shown_ + ": the download cannot be written to " + printable(folder) + " (" + why(error) + ")");
  }
  Answer a;
  try {
    a = download(url_, limits, fd, nullptr, ask);
  } catch (...) {
    ::close(fd);
    if (copy >= 0) ::close(copy);
    throw;
  }
  if (a.status == 304 && ask != nullptr) {
    ::close(fd);
    if (!name_.empty()) ::unlink(name_.c_str());
    name_.clear();
    fd_ = copy;
    path_ = pathof(fd_, keptfolder(dir_) + "/" + keptZip);
    readkept_ = true;
    note_ = shown_ + ": not modified (" + a.told() + "): the copy kept in " + printable(keptfolder(dir_)) + "/ is read";
    return;
  }
  if (copy >= 0) ::close(copy);
  fd_ = fd;
  if (a.status != 200) throw FeedError(shown_ + ": cannot be downloaded: the server answered " + a.told());
  path_ = pathof(fd_, name_);
  got_ = {a.etag, a.lastModified};
  // A copy without validators could never be asked for again.
  if (!dir_.empty() && (!a.etag.empty() || !a.lastModified.empty())) tokeep_ = path_;
  note_ = shown_ + ": downloaded, " + bytes(a.bytes);
}

std::string LocalFeed::validators() const {
  std::string text = "URL: " + withoutpassword(url_) + "\n";
  if (!got_.etag.empty()) text += "ETag: " + got_.etag + "\n";
  if (!got_.lastModified.empty()) text += "Last-Modified: " + got_.lastModified + "\n";
  return text;
}

}  // namespace quaywise::gtfs
