#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>

#include "version/version.h"
#include "gtfs/read/csv.h"
#include "gtfs/read/fetch.h"
#include "gtfs/plan/files.h"
#include "gtfs/plan/writer.h"
#include "feedserver.h"
#include "gtfs_support.h"

extern char** environ;

namespace quaywise::gtfs::testing {
namespace {

// The value of a "Name: value" line of a logged request, if there is one.
std::optional<std::string> header(const std::string& request, const std::string& name) {
  const std::string key = "\n" + name + ": ";
  // The newline put in front lets a name match at the start of a line only, the first line
  // included. The match is case-sensitive.
  const std::size_t at = ("\n" + request).find(key);
  if (at == std::string::npos) return std::nullopt;
  // Positions in the prefixed text are one higher than in request, hence the - 1. For "GET
  // /x\nHost: a\n" and "Host", at is 7 and the key has 7 characters, so from is 13, where "a"
  // stands.
  const std::size_t from = at + key.size() - 1;
  return request.substr(from, request.find('\n', from) - from);
}

// Every entry below a folder: its bytes, inode and a file's time stamp.
struct Entry {
  std::string bytes;
  // A file replaced by another of equal content still gets noticed by its inode.
  ino_t inode = 0;
  long long stamp = 0;
  bool operator==(const Entry& o) const { return bytes == o.bytes && inode == o.inode && stamp == o.stamp; }
};
// Keys are paths relative to dir, so snapshots of two folders can be compared. A missing folder
// gives an empty map rather than an error.
std::map<std::string, Entry> snapshot(const fs::path& dir) {
  std::map<std::string, Entry> all;
  if (!fs::exists(dir)) return all;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    // A folder's time stamp changes with the temporary files made in it.
    const bool file = e.is_regular_file();
    // The stamp is in nanoseconds: 5 seconds and 7 nanoseconds become 5000000007. Folders get 0,
    // so their time stamps do not count in a comparison.
    all[fs::relative(e.path(), dir).string()] = {file ? readfile(e.path()) : "(folder)", st.st_ino,
                                                 file ? st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec : 0};
  }
  return all;
}

// Names directly in the folder, subfolders included but not entered. A missing folder gives an
// empty list, as an empty one does.
std::vector<std::string> files(const fs::path& dir) {
  std::vector<std::string> names;
  if (fs::exists(dir))
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

// Counts newlines, so a last line without one is not counted. A message expected to be one line
// must therefore end in a newline.
int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }


// The base feed with a second trip, T2, from QS2 at 07:00 to HP1 at 07:20, which adds a second
// train to the timetable.
Tables changedfeed() {
  Tables t = basefeed();
  t["trips.txt"] += "R1,WK,T2,Harbour Point\n";
  t["stop_times.txt"] += "T2,07:00:00,07:00:00,QS2,1\nT2,07:20:00,07:20:00,HP1,2\n";
  return t;
}

// Each test with its own server, temporary folder and no proxy.
class GtfsFetch : public ::testing::Test {
 protected:
  // The old TMPDIR is saved before it is replaced, and the zip is in place before the server
  // starts. With TMPDIR inside the test's folder, files(tmp()) lists just what this test left
  // behind.
  void SetUp() override {
    // The upper-case HTTP_PROXY is not in the list because curl does not read it; for plain http
    // it looks at http_proxy alone.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                             "NO_PROXY", "TMPDIR"}) {
      const char* v = std::getenv(name);
      // The value is copied into a string first, since the pointer from getenv may not outlive the
      // unsetenv.
      if (v != nullptr) saved_.emplace_back(name, v);
      ::unsetenv(name);
    }
    fs::create_directories(tmp());
    ::setenv("TMPDIR", tmp().c_str(), 1);
    writezip(d_, basefeed());
    server_ = std::make_unique<FeedServer>(d_.path());
  }
  // The server ends while its folder still exists. The variables are unset before the saved ones
  // are put back, so one that was not set before the test is unset again afterwards.
  void TearDown() override {
    server_.reset();
    ::unsetenv("TMPDIR");
    ::unsetenv("http_proxy");
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  fs::path tmp() const { return d_.path() / "tmp"; }
  fs::path display() const { return d_.path() / "display"; }
  std::string url(const std::string& route) const { return server_->url(route); }
  // One fixed import, Quayside to Harbour Point, so that results from different feeds and folders
  // can be compared. The feed may be a path or a URL.
  Result menu(const std::string& feed, const fs::path& dir) const {
    std::vector<std::string> a{"menu", feed, dir.string(), "--title", "Harbour", "Quayside", "Harbour Point"};
    a.insert(a.end(), dates.begin(), dates.end());
    return run(a);
  }

  // Declared before server_, so that the folder is destroyed after the server even if TearDown did
  // not get to run.
  TempDir d_;
  std::unique_ptr<FeedServer> server_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

// Runs each command twice, once on the zip from disk and once on its URL, into separate folders,
// and expects equal output and equal files.
TEST_F(GtfsFetch, ADownloadWritesWhatTheSameZipFromDiskWrites) {
  const struct {
    const char* name;
    std::vector<std::string> args;  // FEED and OUT stand for the feed and a folder
  } cases[] = {
      {"stops", {"stops", "FEED", "quay"}},
      {"timetable", {"timetable", "FEED", "Quayside", "Harbour Point"}},
      {"timetable -o", {"timetable", "FEED", "Quayside", "Harbour Point", "-o", "OUT/harbin.dat"}},
      {"menu", {"menu", "FEED", "OUT", "--title", "Harbour", "Quayside", "Harbour Point"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, Result> results;
    for (const std::string from : {"disk", "url"}) {
      const fs::path out = d_.path() / c.name / from;
      fs::create_directories(out);
      std::vector<std::string> args;
      // "FEED" is replaced as a whole argument, "OUT" as a prefix: "OUT/harbin.dat" becomes the
      // case's folder followed by "/harbin.dat".
      for (const std::string& a : c.args)
        args.push_back(a == "FEED"                ? (from == "disk" ? d_ / "feed.zip" : url("feed.zip"))
                       : a.rfind("OUT", 0) == 0 ? out.string() + a.substr(3)
                                                : a);
      // stops is the one command here that is run without the dates.
      if (args[0] != "stops") args.insert(args.end(), dates.begin(), dates.end());
      results[from] = run(args);
      ASSERT_EQ(results[from].status, 0) << results[from].err;
    }
    EXPECT_EQ(results["url"].out, results["disk"].out);
    const fs::path disk = d_.path() / c.name / "disk", web = d_.path() / c.name / "url";
    for (const std::string& name : files(disk)) EXPECT_EQ(readfile(web / name), readfile(disk / name)) << name;
    std::vector<std::string> kept = files(web);
    // The folder of the kept download exists on the URL side only, so it is taken out before the
    // names are compared.
    kept.erase(std::remove(kept.begin(), kept.end(), ".quaywise-gtfs"), kept.end());
    EXPECT_EQ(kept, files(disk));
    // Only menu keeps the download; the temporary file is gone.
    EXPECT_EQ(fs::exists(web / ".quaywise-gtfs"), c.args[0] == "menu");
    if (c.args[0] == "menu") {
      EXPECT_EQ(readfile(web / ".quaywise-gtfs" / "feed.zip"), readfile(d_ / "feed.zip"));
    }
    EXPECT_EQ(files(tmp()), std::vector<std::string>{});
  }
  // The program names itself and its version to the server.
  for (const std::string& r : server_->requests())
    EXPECT_EQ(header(r, "User-Agent"), std::string("quaywise-gtfs/") + programVersion) << r;
}

TEST_F(GtfsFetch, MenuAsksAgainWithTheValidatorsAndReadsTheKeptCopyOn304) {
  ASSERT_EQ(menu(url("feed.zip"), display()).status, 0);
  const auto first = snapshot(display());
  const Result again = menu(url("feed.zip"), display());
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("not modified (304"), std::string::npos) << again.err;
  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(header(requests[0], "If-None-Match"), std::nullopt);
  // The log marks the answer's own headers with "> ", so this compares what the second request
  // sent with what the first answer gave.
  EXPECT_EQ(header(requests[1], "If-None-Match"), header(requests[0], "> ETag"));
  EXPECT_EQ(header(requests[1], "If-Modified-Since"), header(requests[0], "> Last-Modified"));
  EXPECT_NE(requests[1].find("\nstatus 304\n"), std::string::npos) << requests[1];
  // The same files from the kept copy, which stays as it was.
  const auto second = snapshot(display());
  for (const auto& [name, entry] : first) {
    EXPECT_EQ(second.at(name).bytes, entry.bytes) << name;
    // Files of the display may be written anew, so for those the bytes are enough. Entries under
    // the kept folder must also have the same inode and time stamp, which shows that they were not
    // replaced.
    if (name.rfind(".quaywise-gtfs", 0) == 0) {
      EXPECT_EQ(second.at(name), entry) << name;
    }
  }
  EXPECT_EQ(files(tmp()), std::vector<std::string>{});

  // timetable keeps nothing and never asks with validators.
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(run({"timetable", url("feed.zip"), "Quayside", "Harbour Point", "-o", (d_ / "t.dat")}).status, 0);
  // The validators belong to their URL: another one is asked plainly.
  ASSERT_EQ(menu(url("hops/1"), display()).status, 0);
  const auto later = server_->requests();
  // Two menu runs, two timetable runs, and two requests for hops/1, the redirect and its target,
  // make 6.
  ASSERT_EQ(later.size(), 6u);
  for (std::size_t i = 2; i < later.size(); ++i) EXPECT_EQ(header(later[i], "If-None-Match"), std::nullopt) << later[i];
  EXPECT_EQ(files(tmp()), std::vector<std::string>{});
}

// Rewriting the zip in the server's folder changes what it serves, so the second run sends
// validators that no longer match and gets a full answer.
TEST_F(GtfsFetch, AChangedFeedIsTakenAndKept) {
  ASSERT_EQ(menu(url("feed.zip"), display()).status, 0);
  EXPECT_EQ(trainlines(readfile(display() / "quayharb.dat")).size(), 1u);
  writezip(d_, changedfeed());
  const Result changed = menu(url("feed.zip"), display());
  ASSERT_EQ(changed.status, 0) << changed.err;
  EXPECT_EQ(trainlines(readfile(display() / "quayharb.dat")),
            (std::vector<std::string>{"d0606:00 Harbour Point     06:20 Platform 1",
                                      "d0707:00 Harbour Point     07:20 Platform 2"}));
  EXPECT_EQ(readfile(display() / ".quaywise-gtfs" / "feed.zip"), readfile(d_ / "feed.zip"));
  // The new copy's validators are the ones asked with next.
  ASSERT_EQ(menu(url("feed.zip"), display()).status, 0);
  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[1].find("\nstatus 200\n"), std::string::npos) << requests[1];
  // Validators were sent although the answer was 200: the server decided that the feed had
  // changed, not the importer.
  EXPECT_NE(header(requests[1], "If-None-Match"), std::nullopt);
  EXPECT_NE(requests[2].find("\nstatus 304\n"), std::string::npos) << requests[2];
  EXPECT_EQ(header(requests[2], "If-None-Match"), header(requests[1], "> ETag"));
}

TEST_F(GtfsFetch, AKeptCopyThatNoLongerReadsIsDownloadedAfresh) {
  // What an import of the zip from disk writes.
  const fs::path fresh = d_.path() / "fresh";
  ASSERT_EQ(menu(d_ / "feed.zip", fresh).status, 0);
  const struct {
    const char* name;
    void (*damage)(const fs::path& copy);
  } cases[] = {
      {"cut short", [](const fs::path& copy) { fs::resize_file(copy, fs::file_size(copy) / 2); }},
      {"emptied", [](const fs::path& copy) { fs::resize_file(copy, 0); }},
      {"not a zip", [](const fs::path& copy) { writefile(copy, "PK\x03\x04 but nothing after"); }},
      {"removed", [](const fs::path& copy) { fs::remove(copy); }},
      {"data bytes flipped", [](const fs::path& copy) {
         // In the first member's data; the directory stays as it was.
         std::string zip = readfile(copy);
         const std::size_t data = 30 + static_cast<unsigned char>(zip[26]) + static_cast<unsigned char>(zip[28]);
         for (std::size_t i = data + 2; i < data + 6; ++i) zip[i] = static_cast<char>(zip[i] ^ 0x5A);
         writefile(copy, zip);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = d_.path() / c.name;
    ASSERT_EQ(menu(url("feed.zip"), dir).status, 0);
    const fs::path copy = dir / ".quaywise-gtfs" / "feed.zip";
    c.damage(copy);
    // The timetables go too: what is written again comes from the download.
    for (const std::string& name : files(fresh)) fs::remove(dir / name);
    const std::size_t asked = server_->requests().size();
    const Result r = menu(url("feed.zip"), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(": downloaded, "), std::string::npos) << r.err;
    for (const std::string& name : files(fresh)) EXPECT_EQ(readfile(dir / name), readfile(fresh / name)) << name;
    EXPECT_EQ(readfile(copy), readfile(d_ / "feed.zip"));
    // Asked with the validators beside a copy, then without them, once.
    const auto requests = server_->requests();
    const bool removed = std::string(c.name) == "removed";
    ASSERT_EQ(requests.size(), asked + (removed ? 1 : 2));
    if (!removed) {
      EXPECT_NE(requests[asked].find("\nstatus 304\n"), std::string::npos) << requests[asked];
      EXPECT_NE(header(requests[asked], "If-None-Match"), std::nullopt);
    }
    EXPECT_EQ(header(requests.back(), "If-None-Match"), std::nullopt) << requests.back();
    EXPECT_EQ(header(requests.back(), "If-Modified-Since"), std::nullopt) << requests.back();
    EXPECT_NE(requests.back().find("\nstatus 200\n"), std::string::npos) << requests.back();
    // Healed: the next run is answered 304 and reads the new copy.
    const Result next = menu(url("feed.zip"), dir);
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_NE(next.err.find("not modified (304"), std::string::npos) << next.err;
    EXPECT_EQ(files(tmp()), std::vector<std::string>{});
  }
}

TEST_F(GtfsFetch, AKeptCopyThatDoesNotImportIsDownloadedAfreshOnlyOnce) {
  // A server that answers 304 to everything: the fresh download fails too,
  // and the import ends there.
  const fs::path folder = display() / ".quaywise-gtfs";
  writefile(folder / "validators", "URL: " + url("not-modified") + "\nETag: \"x\"\n");
  writefile(folder / "feed.zip", "PK\x03\x04 no zip");
  const Result r = menu(url("not-modified"), display());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("/.quaywise-gtfs/ does not import ("), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(url("not-modified") + ": cannot be downloaded: the server answered 304"), std::string::npos) << r.err;
  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(header(requests[0], "If-None-Match"), "\"x\"");
  EXPECT_EQ(header(requests[1], "If-None-Match"), std::nullopt);
  EXPECT_FALSE(fs::exists(display() / "menu.dat"));
}

// The socket bound to a port of 127.0.0.1 (listening, with no queue, when
// asked); the port.
int bindloopback(int fd, bool listening, sockaddr_in& a) {
  a = sockaddr_in{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || (listening && ::listen(fd, 0) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
    throw std::runtime_error("bind");
  return ntohs(a.sin_port);
}

// A port of 127.0.0.1 with a socket bound to it but no server listening.
class Unheard {
 public:
  Unheard() {
    sockaddr_in a;
    url_ = "http://127.0.0.1:" + std::to_string(bindloopback(fd_, false, a));
  }
  ~Unheard() { ::close(fd_); }
  // "http://127.0.0.1:PORT"
  const std::string& url() const { return url_; }

 private:
  int fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  std::string url_;
};

TEST_F(GtfsFetch, AFailedDownloadIsOneMessageAndChangesNothing) {
  const Unheard unheard;
  const std::string gone = unheard.url() + "/feed.zip";
  const struct {
    std::string url;
    std::string says;
  } cases[] = {
      {url("missing"), ": cannot be downloaded: the server answered 404"},
      {url("cut"), ": the download was cut short after "},
      {gone, ": cannot be downloaded (Failed to connect to 127.0.0.1 port"},
      {url("loop"), ": cannot be downloaded: more than 5 redirects"},
      {url("hops/6"), ": cannot be downloaded: more than 5 redirects"},
      {url("not-modified"), ": cannot be downloaded: the server answered 304"},
      // The server's own words, their control bytes made printable.
      {url("odd-reason"), ": cannot be downloaded: the server answered 500 Broken\\x1B[2J\\x07 here"},
      {url("page"), ": not a readable zip"},
  };
  // A display made from the feed before, one never made, and a timetable
  // file never written (its folder is there: a missing one is refused
  // before the download).
  const fs::path made = display(), never = d_.path() / "never", unwritten = d_.path() / "t.dat";
  ASSERT_EQ(menu(url("feed.zip"), made).status, 0);
  const auto before = snapshot(made);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    for (const Result& r : {menu(c.url, made), menu(c.url, never),
                            run({"timetable", c.url, "Quayside", "Harbour Point", "-o", unwritten.string()}),
                            run({"stops", c.url})}) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err.rfind("quaywise-gtfs: " + c.url + c.says, 0), 0u) << r.err;
      EXPECT_EQ(lines(r.err), 1) << r.err;
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(snapshot(made), before);
    EXPECT_FALSE(fs::exists(never));
    EXPECT_FALSE(fs::exists(unwritten));
    EXPECT_EQ(files(tmp()), std::vector<std::string>{});
  }
}

TEST_F(GtfsFetch, APasswordInTheUrlIsNeitherKeptNorShown) {
  const std::string port = url("").substr(std::string("http://127.0.0.1:").size());
  const std::string secret = "http://alice:s3cret@127.0.0.1:" + port, shown = "http://alice@127.0.0.1:" + port;
  for (int i = 0; i < 2; ++i) {
    const Result r = menu(secret + "feed.zip", display());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(shown + "feed.zip: " + (i == 0 ? "downloaded" : "not modified")), std::string::npos) << r.err;
  }
  for (const auto& [name, entry] : snapshot(display())) EXPECT_EQ(entry.bytes.find("s3cret"), std::string::npos) << name;
  EXPECT_EQ(readfile(display() / ".quaywise-gtfs" / "validators").rfind("URL: " + shown + "feed.zip\n", 0), 0u);
  // The server is given it, and asked with the validators the second time.
  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const std::string& r : requests) EXPECT_EQ(header(r, "Authorization"), "Basic YWxpY2U6czNjcmV0") << r;
  EXPECT_NE(requests[1].find("\nstatus 304\n"), std::string::npos);
  // Nor in a failure's message, nor the proxy's.
  ::setenv("http_proxy", "http://bob:hunter2@127.0.0.1:1", 1);
  for (const Result& r : {run({"stops", secret + "missing"}), run({"stops", "http://carol:pw@127.0.0.1:1/x.zip"})}) {
    EXPECT_EQ(r.status, 1);
    for (const char* word : {"s3cret", "hunter2", ":pw@"}) EXPECT_EQ(r.err.find(word), std::string::npos) << r.err;
  }
  ::unsetenv("http_proxy");
  EXPECT_EQ(withoutpassword("https://u:p@127.0.0.1/x?a=b@c"), "https://u@127.0.0.1/x?a=b@c");
  EXPECT_EQ(withoutpassword("https://127.0.0.1/x@y:z"), "https://127.0.0.1/x@y:z");
  EXPECT_EQ(withoutpassword("http://a:b:c@127.0.0.1:8080/"), "http://a@127.0.0.1:8080/");
}

TEST_F(GtfsFetch, AServerWithoutValidatorsHasNoCopyKept) {
  for (int i = 0; i < 2; ++i) {
    const Result r = menu(url("plain"), display());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(display() / ".quaywise-gtfs"));
  }
  // A copy kept from before is left alone.
  ASSERT_EQ(menu(url("feed.zip"), display()).status, 0);
  const auto kept = snapshot(display() / ".quaywise-gtfs");
  ASSERT_EQ(menu(url("plain"), display()).status, 0);
  EXPECT_EQ(snapshot(display() / ".quaywise-gtfs"), kept);
}

TEST_F(GtfsFetch, TamperedKeptStateIsRefusedWithoutFailingTheImport) {
  const fs::path folder = display() / ".quaywise-gtfs", elsewhere = d_.path() / "elsewhere";
  const struct {
    const char* name;
    void (*plant)(const fs::path& folder, const fs::path& elsewhere);
    std::string says;  // a warning of the first run
    bool replaced;     // the second run is answered 304
  } cases[] = {
      {"the folder a link",
       [](const fs::path& f, const fs::path& e) {
         fs::rename(f, e);
         fs::create_directory_symlink(e, f);
       },
       "/.quaywise-gtfs: not read: it is a symbolic link, not a folder", false},
      {"validators a FIFO",
       [](const fs::path& f, const fs::path&) {
         fs::remove(f / "validators");
         ::mkfifo((f / "validators").c_str(), 0644);
       },
       "/.quaywise-gtfs/validators: not read: it is a FIFO, not a regular file", true},
      {"feed.zip a link",
       [](const fs::path& f, const fs::path& e) {
         fs::create_directories(e);
         fs::rename(f / "feed.zip", e / "feed.zip");
         fs::create_symlink(e / "feed.zip", f / "feed.zip");
       },
       "/.quaywise-gtfs/feed.zip: not read: it is a symbolic link, not a regular file", true},
      {"feed.zip a folder",
       [](const fs::path& f, const fs::path&) {
         fs::remove(f / "feed.zip");
         fs::create_directories(f / "feed.zip" / "inside");
       },
       "/.quaywise-gtfs/feed.zip: cannot be replaced (it is a folder): the download is not kept", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(display());
    fs::remove_all(elsewhere);
    ASSERT_EQ(menu(url("feed.zip"), display()).status, 0);
    c.plant(folder, elsewhere);
    const auto others = snapshot(elsewhere);
    const std::size_t asked = server_->requests().size();
    const auto started = std::chrono::steady_clock::now();
    const Result r = menu(url("feed.zip"), display());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(": downloaded, "), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(display() / "quayharb.dat"));
    // Asked without validators: nothing was read through the planted file.
    const auto requests = server_->requests();
    ASSERT_EQ(requests.size(), asked + 1);
    EXPECT_EQ(header(requests.back(), "If-None-Match"), std::nullopt);
    EXPECT_EQ(snapshot(elsewhere), others);
    // A file that is not a regular one is replaced; a link in the folder's
    // place or a folder in the file's stays, and the next run says so again.
    const Result next = menu(url("feed.zip"), display());
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.err.find("not modified (304") != std::string::npos, c.replaced) << next.err;
    if (c.replaced) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "validators")));
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "feed.zip")));
    } else {
      EXPECT_NE(next.err.find(c.says), std::string::npos) << next.err;
    }
  }
}

TEST_F(GtfsFetch, RedirectsAreFollowedUpToFive) {
  const Result direct = run({"stops", url("feed.zip")});
  ASSERT_EQ(direct.status, 0) << direct.err;
  for (const int hops : {1, 5}) {
    SCOPED_TRACE(hops);
    const std::size_t asked = server_->requests().size();
    const Result r = run({"stops", url("hops/" + std::to_string(hops))});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, direct.out);
    // One request for each redirect and one for the feed itself: 5 hops make 6 requests.
    EXPECT_EQ(server_->requests().size(), asked + static_cast<std::size_t>(hops) + 1);
  }
}

TEST_F(GtfsFetch, AServerWithACertificateNotInTheSystemsStoreIsRefused) {
  const std::string key = d_ / "key.pem", cert = d_ / "cert.pem";
  const std::string openssl = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                              "-addext subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" + cert +
                              "' >/dev/null 2>&1";
  QUAYWISE_NEED(std::system(openssl.c_str()) == 0, "openssl cannot make a certificate");
  const fs::path root = d_.path() / "tls";
  fs::create_directories(root);
  fs::copy_file(d_ / "feed.zip", root / "feed.zip");
  FeedServer tls(root, {cert, key});
  const std::string feed = tls.url("feed.zip", "https");
  // With the certificate trusted the server serves the feed...
  CURL* h = curl_easy_init();
  curl_easy_setopt(h, CURLOPT_URL, feed.c_str());
  curl_easy_setopt(h, CURLOPT_CAINFO, cert.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char*, std::size_t s, std::size_t n, void*) { return s * n; });
  EXPECT_EQ(curl_easy_perform(h), CURLE_OK);
  long code = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
  curl_easy_cleanup(h);
  EXPECT_EQ(code, 200);
  ASSERT_EQ(tls.requests().size(), 1u);
  // ...but the import checks it against the system's store.
  for (const Result& r : {menu(feed, display()), run({"stops", feed})}) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("quaywise-gtfs: " + feed + ": cannot be downloaded (SSL certificate problem", 0), 0u)
        << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
  }
  EXPECT_EQ(tls.requests().size(), 1u);
  EXPECT_FALSE(fs::exists(display()));
  EXPECT_EQ(files(tmp()), std::vector<std::string>{});
}

TEST_F(GtfsFetch, TheProxyOfTheEnvironmentIsUsed) {
  ::setenv("http_proxy", url("").c_str(), 1);
  // Names under .invalid do not resolve, so this can succeed only if the request goes to the
  // proxy, here the fixture's server.
  const Result r = run({"stops", "http://feeds.invalid/feed.zip", "quay"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Quayside"), std::string::npos) << r.out;
  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  // A client sends a proxy the full URL in the request line, where a direct request would have
  // just the path.
  EXPECT_EQ(requests[0].substr(0, requests[0].find('\n')), "GET http://feeds.invalid/feed.zip");
}

TEST_F(GtfsFetch, HugeHeadersAndADeadProxySayWhatHappened) {
  // A port with nothing listening: a dead proxy.
  const Unheard unheard;
  const std::string& dead = unheard.url();
  const struct {
    std::string feed, proxy, says;
  } cases[] = {
      {url("huge-header"), "", ": cannot be downloaded: the server sent a response header line too long to take"},
      {url("many-headers"), "",
       ": cannot be downloaded: the server's response headers are larger than 262144 bytes, the most taken"},
      {"http://feeds.invalid/feed.zip", dead,
       ": cannot be downloaded: the proxy " + dead + " (http_proxy) cannot be reached (Failed to connect"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.feed);
    if (!c.proxy.empty()) ::setenv("http_proxy", c.proxy.c_str(), 1);
    const Result r = run({"stops", c.feed});
    ::unsetenv("http_proxy");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("quaywise-gtfs: " + c.feed + c.says, 0), 0u) << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_EQ(files(tmp()), std::vector<std::string>{});
  }
  // A host that no_proxy names is reached without it.
  ::setenv("http_proxy", dead.c_str(), 1);
  ::setenv("no_proxy", "localhost,127.0.0.1", 1);
  const Result direct = run({"stops", url("feed.zip")});
  ::unsetenv("http_proxy");
  ::unsetenv("no_proxy");
  EXPECT_EQ(direct.status, 0) << direct.err;
}

// A listening socket whose queue is full: a connection to it is never made.
class FullQueue {
 public:
  FullQueue() {
    sockaddr_in a;
    port_ = bindloopback(fd_, true, a);
    for (int& c : waiting_) {
      c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ::usleep(200000);
  }
  ~FullQueue() {
    for (const int c : waiting_) ::close(c);
    ::close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/feed.zip"; }

 private:
  // Made by the member initialiser, so the socket exists before the constructor's body binds it.
  int fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int waiting_[3] = {};
  int port_ = 0;
};

TEST_F(GtfsFetch, AConnectionNotMadeInTimeOrATransferThatStallsFails) {
  const FullQueue full;
  FetchLimits connect, stall;
  connect.connectSeconds = 1;
  stall.slowSeconds = 1;
  const struct {
    std::string url;
    FetchLimits limits;
    std::string says, also;
  } cases[] = {
      {full.url(), connect, ": cannot be downloaded (Failed to connect to 127.0.0.1 port ", "Timeout was reached"},
      {url("stall"), stall, ": cannot be downloaded: slower than 1024 bytes a second for 1 s (10 bytes came)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    try {
      const LocalFeed feed(c.url, c.limits);
      ADD_FAILURE() << "no failure";
    } catch (const FeedError& e) {
      const std::string said = e.what();
      EXPECT_EQ(said.rfind(c.url + c.says, 0), 0u) << said;
      EXPECT_NE(said.find(c.also), std::string::npos) << said;
    }
    EXPECT_EQ(files(tmp()), std::vector<std::string>{});
  }
}

TEST_F(GtfsFetch, ADownloadLargerThanTheLimitIsCutWithTheSizeNamed) {
  const std::string zip = std::to_string(fs::file_size(d_ / "feed.zip"));
  const std::string less = std::to_string(fs::file_size(d_ / "feed.zip") - 1);
  const struct {
    std::string route, most;  // most empty: the default limit
    std::string says;         // empty: the feed is read
  } cases[] = {
      {"endless", "1000000", ": cannot be downloaded: it is larger than 1000000 bytes, the most --max-download allows"},
      {"announced", "", ": cannot be downloaded: it is larger than 2147483648 bytes, the most --max-download allows"},
      {"plain", less, ": cannot be downloaded: it is larger than " + less + " bytes, the most --max-download allows"},
      {"plain", zip, ""},
  };
  ASSERT_EQ(menu(url("feed.zip"), display()).status, 0);
  const auto before = snapshot(display());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route + " " + c.most);
    std::vector<std::string> limit;
    if (!c.most.empty()) limit = {"--max-download", c.most};
    const auto started = std::chrono::steady_clock::now();
    for (std::vector<std::string> args : {std::vector<std::string>{"stops", url(c.route)},
                                          std::vector<std::string>{"menu", url(c.route), display().string(), "--title",
                                                                   "Harbour", "Quayside", "Harbour Point"}}) {
      args.insert(args.end(), limit.begin(), limit.end());
      if (args[0] == "menu") args.insert(args.end(), dates.begin(), dates.end());
      const Result r = run(args);
      if (c.says.empty()) {
        EXPECT_EQ(r.status, 0) << r.err;
        continue;
      }
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "quaywise-gtfs: " + url(c.route) + c.says + "\n");
      EXPECT_EQ(snapshot(display()), before);
    }
    // Cut where the limit is, not when a disk is full.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(files(tmp()), std::vector<std::string>{});
  }
  EXPECT_EQ(run({"stops", url("feed.zip"), "--max-download", "0"}).status, 2);
  EXPECT_EQ(run({"stops", url("feed.zip"), "--max-download", "1e9"}).status, 2);
}

TEST_F(GtfsFetch, ADownloadTooSlowOrTooLongFailsInTime) {
  // A second of less than 1024 bytes is too slow, 3 s in all too long.
  ::setenv("QUAYWISE_GTFS_TEST_LIMITS", "1024 1 3", 1);
  const struct {
    std::string route;
    std::string says;
  } cases[] = {
      {"dribble", ": cannot be downloaded: slower than 1024 bytes a second for 1 s ("},
      {"steady", ": cannot be downloaded: not done within 3 s, the most a download is given ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    const auto started = std::chrono::steady_clock::now();
    const Result r = menu(url(c.route), display());
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("quaywise-gtfs: " + url(c.route) + c.says, 0), 0u) << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_LT(took, std::chrono::seconds(6));
    EXPECT_FALSE(fs::exists(display()));
    EXPECT_EQ(files(tmp()), std::vector<std::string>{});
  }
  ::unsetenv("QUAYWISE_GTFS_TEST_LIMITS");
  // The defaults: slower than 1024 bytes a second for a minute, 30 minutes in all.
  const FetchLimits limits;
  EXPECT_EQ(limits.slowBytes, 1024);
  EXPECT_EQ(limits.slowSeconds, 60);
  EXPECT_EQ(limits.totalSeconds, 30 * 60);
}

TEST_F(GtfsFetch, AFailedWriteOfTheDisplayKeepsTheOldCopyAndValidators) {
  // An earlier import and none; then a changed feed whose timetable cannot
  // be placed (a folder stands in its way).
  const fs::path made = display(), bare = d_.path() / "bare";
  ASSERT_EQ(menu(url("feed.zip"), made).status, 0);
  writezip(d_, changedfeed());
  for (const fs::path& dir : {made, bare}) {
    SCOPED_TRACE(dir);
    // Removing a file that is not there is no error, which is the case for bare.
    fs::remove(dir / "quayharb.dat");
    fs::create_directories(dir / "quayharb.dat");
    const auto before = snapshot(dir);
    const Result r = menu(url("feed.zip"), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("quayharb.dat: cannot be replaced"), std::string::npos) << r.err;
    // For made this shows the old zip and validators untouched; for bare, that no kept folder was
    // left behind beside the blocking one.
    EXPECT_EQ(snapshot(dir), before);
    EXPECT_EQ(files(tmp()), std::vector<std::string>{});
  }
}

// Drops inodes and time stamps, which differ between copies, so that displays in different folders
// can be compared by content.
std::map<std::string, std::string> bytesof(const std::map<std::string, Entry>& entries) {
  std::map<std::string, std::string> all;
  for (const auto& [name, e] : entries) all[name] = e.bytes;
  return all;
}

// With signalAt at -1 no step matches, and a run merely counts: after steps 0 to 4, stepsTaken is
// 5.
int signalAt = -1, stepsTaken = 0;
void signalthere(int step) {
  stepsTaken = step + 1;
  if (step == signalAt) ::raise(SIGTERM);
}

TEST_F(GtfsFetch, ASignalWhileADisplayChangesKeepsItsOldCopyAndValidatorsToo) {
  // The display and its kept copy of the first feed; a changed feed then,
  // and what an import of it left alone makes of a copy of the display.
  const fs::path first = d_.path() / "first", alone = d_.path() / "alone", dir = display();
  ASSERT_EQ(menu(url("feed.zip"), first).status, 0);
  fs::copy(first, alone, fs::copy_options::recursive);
  writezip(d_, changedfeed());
  // A first run without a signal finds the number of steps and the finished state that the loop
  // below relies on.
  signalAt = -1;
  writerstep = signalthere;
  const Result r = menu(url("feed.zip"), alone);
  writerstep = nullptr;
  ASSERT_EQ(r.status, 0) << r.err;
  const auto after = bytesof(snapshot(alone));
  // If old and new were alike, the loop could not tell them apart.
  ASSERT_NE(bytesof(snapshot(first)), after);
  int olds = 0, news = 0;
  for (int step = 0; step < stepsTaken; ++step) {
    fs::remove_all(dir);
    fs::copy(first, dir, fs::copy_options::recursive);
    // Taken after the copy, because the copied files have inodes of their own.
    const auto before = snapshot(dir);
    // The block runs in a child process, so the hook and signalAt set there do not reach this one.
    // SIGTERM is put back to its default action so that it can end the child, and _Exit is reached
    // only if the signal did not, which fails the check.
    EXPECT_EXIT(
        {
          std::signal(SIGTERM, SIG_DFL);
          signalAt = step;
          writerstep = signalthere;
          menu(url("feed.zip"), dir);
          std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "")
        << "step " << step;
    // Wholly old, inodes and time stamps included, or wholly new: the
    // folder, the kept copy and its validators.
    const auto now = snapshot(dir);
    if (now == before) ++olds;
    else if (bytesof(now) == after) ++news;
    else ADD_FAILURE() << "neither old nor new after a signal at step " << step;
  }
  // Both outcomes must occur, or the steps would not reach across the moment of the change.
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
  EXPECT_EQ(files(tmp()), std::vector<std::string>{});
}

// The test's own lock on a display, given up at the import's second step:
// the first is before it asks, so it waits there for the lock.
int heldLock = -1;
std::string plantedLeftover;
bool leftoverWhileLocked = false;
// Runs within the import, as its step hook. flock treats two separate opens of a folder as rivals
// even in one process, so without the release the import would wait for this test's lock forever.
void giveupthelock(int step) {
  if (step != 1 || heldLock < 0) return;
  // Looked at before the lock is given up, since the import may clear the leftovers as soon as it
  // has the lock.
  leftoverWhileLocked = fs::exists(plantedLeftover);
  ::flock(heldLock, LOCK_UN);
}

TEST_F(GtfsFetch, WhatAKilledDownloadLeftInTheKeptFolderTheNextImportRemoves) {
  ASSERT_EQ(menu(url("feed.zip"), display()).status, 0);
  const fs::path folder = display() / ".quaywise-gtfs";
  const auto kept = snapshot(folder);
  ASSERT_EQ(kept.size(), 2u);
  // Names a killed download leaves, and files that only look alike.
  const std::vector<std::string> ours{".feed.zip.quaywise-gtfs-123-0.tmp", ".feed.zip.quaywise-gtfs-123-0.tmp.old",
                                      ".validators.quaywise-gtfs-4567-1.tmp",
                                      ".validators.quaywise-gtfs-4567-1.tmp.old"};
  const std::vector<std::string> others{".feed.zip.tmp", ".feed.zip.12a.tmp", ".other.1.tmp", ".feed.zip.1.tmp.bak",
                                        "feed.zip.1.tmp", "notes.txt"};
  for (const std::string& n : ours) writefile(folder / n, "left");
  for (const std::string& n : others) writefile(folder / n, "someone's");
  fs::create_directories(folder / ".feed.zip.quaywise-gtfs-9-0.tmp");
  // While another import holds the display, the leftovers are its own.
  heldLock = ::open(display().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(heldLock, LOCK_EX), 0);
  plantedLeftover = folder / ours[0];
  leftoverWhileLocked = false;
  writerstep = giveupthelock;
  const Result r = menu(url("feed.zip"), display());
  writerstep = nullptr;
  ::close(heldLock);
  heldLock = -1;
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(leftoverWhileLocked);
  for (const std::string& n : ours) EXPECT_FALSE(fs::exists(folder / n)) << n;
  for (const std::string& n : others) EXPECT_EQ(readfile(folder / n), "someone's") << n;
  EXPECT_TRUE(fs::is_directory(folder / ".feed.zip.quaywise-gtfs-9-0.tmp"));
  // The kept copy and its validators as they were: the same files.
  auto now = snapshot(folder);
  for (const std::string& n : others) now.erase(n);
  now.erase(".feed.zip.quaywise-gtfs-9-0.tmp");
  EXPECT_EQ(now, kept);
}

// quaywise-gtfs in a process of its own, standard error to errfd.
pid_t spawngtfs(const std::vector<std::string>& args, int errfd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errfd, 2);
  std::vector<std::string> all{QUAYWISE_GTFS_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("posix_spawn");
  return pid;
}

std::vector<std::string> menuargs(const std::string& feed, const fs::path& dir) {
  std::vector<std::string> a{"menu", feed, dir.string(), "--title", "Harbour", "Quayside", "Harbour Point"};
  a.insert(a.end(), dates.begin(), dates.end());
  return a;
}

TEST_F(GtfsFetch, ASignalOrAKillDuringTheDownloadLeavesNothingBehind) {
  // The first import of a display, and one of a changed feed, each killed
  // at times across its download (half a second) and what follows.
  const fs::path first = d_.path() / "first";
  ASSERT_EQ(menu(url("feed.zip"), first).status, 0);
  writezip(d_, changedfeed());
  const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int ended = 0, killed = 0;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    for (const int ms : {0, 250, 600}) {
      SCOPED_TRACE(std::to_string(sig) + " after " + std::to_string(ms) + " ms");
      for (const bool fresh : {true, false}) {
        const fs::path dir = display();
        fs::remove_all(dir);
        if (!fresh) fs::copy(first, dir, fs::copy_options::recursive);
        const auto before = bytesof(snapshot(dir));
        const pid_t pid = spawngtfs(menuargs(url("slowly"), dir), devnull);
        ::usleep(static_cast<useconds_t>(ms) * 1000);
        ::kill(pid, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (WIFSIGNALED(status)) {
          EXPECT_EQ(WTERMSIG(status), sig);
          ++killed;
        } else {
          EXPECT_EQ(WEXITSTATUS(status), 0);
          ++ended;
        }
        // Nothing in the temporary folder, nothing new in the display but
        // the whole import.
        EXPECT_EQ(files(tmp()), std::vector<std::string>{});
        const auto after = bytesof(snapshot(dir));
        if (after != before) {
          EXPECT_TRUE(WIFEXITED(status) || sig == SIGKILL);
          EXPECT_EQ(readfile(dir / ".quaywise-gtfs" / "feed.zip"), readfile(d_ / "feed.zip"));
        }
        for (const auto& [name, bytes] : after) EXPECT_FALSE(name.find("quaywise-gtfs-") != std::string::npos) << name;
      }
    }
  }
  ::close(devnull);
  EXPECT_GT(killed, 0);
}

TEST_F(GtfsFetch, AStandardErrorWithNoReaderIsAWriteErrorNotADeath) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"timetable", url("feed.zip"), "Quayside", "Harbour Point"},
        menuargs(url("feed.zip"), display())}) {
    SCOPED_TRACE(args[0]);
    int p[2];
    ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
    ::close(p[0]);
    const pid_t pid = spawngtfs(args, p[1]);
    ::close(p[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(files(tmp()), std::vector<std::string>{});
    // The first message is the download's, before anything is written.
    EXPECT_FALSE(fs::exists(display() / "menu.dat"));
  }
}

TEST(GtfsFetchNames, OnlyHttpAndHttpsAreUrls) {
  const struct {
    const char* feed;
    bool url;
  } cases[] = {
      {"http://example.org/feed.zip", true}, {"HTTPS://example.org/feed.zip", true}, {"https://x", true},
      {"ftp://example.org/feed.zip", false}, {"file:///tmp/feed.zip", false},      {"http:/feed.zip", false},
      {"feeds/http://x", false},             {"http", false},                      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isurl(c.feed), c.url) << c.feed;
}

}  // namespace
}  // namespace quaywise::gtfs::testing
