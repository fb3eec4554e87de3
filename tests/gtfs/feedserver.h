// feedserver.py run by the tests that download, on a port of 127.0.0.1.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "gtfs_support.h"

extern char** environ;

namespace quaywise::gtfs::testing {

// feedserver.py in a process of its own, on a port of 127.0.0.1.
class FeedServer {
 public:
  explicit FeedServer(const fs::path& root, const std::vector<std::string>& tls = {}) : root_(root) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args{QUAYWISE_PYTHON, QUAYWISE_FEED_SERVER, root.string()};
    args.insert(args.end(), tls.begin(), tls.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    if (rc != 0) throw std::runtime_error("posix_spawn");
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) throw std::runtime_error("the feed server did not start");
  }
  ~FeedServer() {
    ::kill(pid_, SIGTERM);
    ::close(stdin_);
    ::waitpid(pid_, nullptr, 0);
  }
  std::string url(const std::string& route, const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + "/" + route;
  }
  // The requests so far, each as logged: "GET TARGET", the headers, the
  // status and the validators answered.
  std::vector<std::string> requests() const {
    const std::string log = readfile(root_ / "requests.log");
    std::vector<std::string> all;
    for (std::size_t at = 0, end; (end = log.find("\n\n", at)) != std::string::npos; at = end + 2)
      all.push_back(log.substr(at, end - at + 1));
    return all;
  }

 private:
  fs::path root_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

}  // namespace quaywise::gtfs::testing
