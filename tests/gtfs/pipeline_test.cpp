#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gtfs/read/csv.h"
#include "gtfs/read/feed.h"
#include "gtfs/read/pipeline.h"
#include "gtfs/read/rowbatch.h"

namespace quaywise::gtfs {
namespace {

using Batch = std::vector<int>;

// Batches {1}, {2}, ... {n}, then the end.
Pipeline<Batch>::Producer counting(int n, std::atomic<int>& made) {
  return [n, &made](Batch& b) {
    b.clear();
    b.push_back(++made);
    return made < n;
  };
}

std::vector<int> drain(Pipeline<Batch>& p) {
  std::vector<int> got;
  for (Batch b; p.next(b);) got.insert(got.end(), b.begin(), b.end());
  return got;
}

TEST(Pipeline, HandsOverEveryItemInOrderThenTheEnd) {
  for (const int n : {1, 2, 3, 50}) {
    std::atomic<int> made{0};
    Pipeline<Batch> p(2, counting(n, made));
    std::vector<int> want;
    for (int i = 1; i <= n; ++i) want.push_back(i);
    EXPECT_EQ(drain(p), want) << n << " items";
    Batch after;
    EXPECT_FALSE(p.next(after)) << "asked again after the end";
  }
}

TEST(Pipeline, AnItemLeftEmptyIsNotHandedOver) {
  // A table whose last read finds nothing: the end comes without a hollow item.
  int calls = 0;
  Pipeline<Batch> p(4, [&calls](Batch& b) {
    b.clear();
    if (++calls <= 2) b.push_back(calls);
    return calls < 3;
  });
  EXPECT_EQ(drain(p), (std::vector<int>{1, 2}));
}

// What the producer's thread may throw; each must reach the consumer as
// itself, after the items made before it, never end the process.
TEST(Pipeline, TheProducersExceptionReachesTheConsumerAfterItsItems) {
  struct Case {
    const char* what;
    std::function<void()> raise;
    std::function<bool(std::exception_ptr)> is;
  };
  auto kind = [](auto probe) {
    return [probe](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const decltype(probe)& x) {
        return std::string(x.what()) == probe.what();
      } catch (...) {
        return false;
      }
    };
  };
  const Case cases[] = {
      {"a broken feed", [] { throw FeedError("stop_times.txt:9: column x: bad"); },
       kind(FeedError("stop_times.txt:9: column x: bad"))},
      {"out of memory", [] { throw std::bad_alloc(); }, kind(std::bad_alloc())},
      {"another error", [] { throw std::length_error("too long"); }, kind(std::length_error("too long"))},
  };
  for (const Case& c : cases) {
    int calls = 0;
    Pipeline<Batch> p(2, [&](Batch& b) {
      b.clear();
      if (++calls == 3) c.raise();
      b.push_back(calls);
      return true;
    });
    std::vector<int> got;
    std::exception_ptr error;
    try {
      for (Batch b; p.next(b);) got.insert(got.end(), b.begin(), b.end());
    } catch (...) {
      error = std::current_exception();
    }
    EXPECT_EQ(got, (std::vector<int>{1, 2})) << c.what;
    ASSERT_TRUE(error != nullptr) << c.what << ": the end was reported instead of the error";
    EXPECT_TRUE(c.is(error)) << c.what << ": another exception arrived";
  }
}

TEST(Pipeline, TheProducerWaitsWhenDepthItemsAreReady) {
  constexpr int depth = 3;
  std::atomic<int> made{0};
  Pipeline<Batch> p(depth, counting(1000, made));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (made < depth && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(made, depth);
  // Room for no more: a producer that ran on would have made more by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(made, depth);
  Batch b;
  ASSERT_TRUE(p.next(b));
  EXPECT_EQ(b, Batch{1});
}

TEST(Pipeline, EndsWithoutHangingWhenTheConsumerStopsEarly) {
  // The consumer gives up (another table was broken) while the producer
  // waits for room or is still making items.
  for (const int taken : {0, 1, 5}) {
    std::atomic<int> made{0};
    {
      Pipeline<Batch> p(2, counting(1 << 30, made));
      Batch b;
      for (int i = 0; i < taken; ++i) ASSERT_TRUE(p.next(b));
    }
    EXPECT_LE(made, taken + 3) << "the producer ran on after the end";
  }
}

// A source whose reads give some bytes, then fail: a corrupt member must
// not look like a short one.
class Failing : public ByteSource {
 public:
  explicit Failing(std::size_t good) : good_(good) {}
  std::size_t read(char* buf, std::size_t n) override {
    if (good_ == 0) throw FeedError("stop_times.txt: the zip member is corrupt (its CRC does not match)");
    const std::size_t k = std::min(n, good_);
    std::memset(buf, 'x', k);
    good_ -= k;
    return k;
  }

 private:
  std::size_t good_;
};

TEST(Readahead, TheSourcesErrorReachesTheReader) {
  for (const std::size_t good : {std::size_t{0}, std::size_t{10}, std::size_t{3} << 20}) {
    auto ahead = readahead(std::make_unique<Failing>(good));
    std::vector<char> buf(100000);
    std::size_t total = 0;
    std::string error;
    try {
      for (std::size_t k; (k = ahead->read(buf.data(), buf.size())) > 0;) total += k;
    } catch (const FeedError& e) {
      error = e.what();
    }
    EXPECT_LE(total, good);
    EXPECT_EQ(error, "stop_times.txt: the zip member is corrupt (its CRC does not match)") << good << " good bytes";
  }
}

}  // namespace
}  // namespace quaywise::gtfs

// A batch refuses what would take it past its bound, so no 32-bit offset
// ever wraps; what it took stays where it was.
TEST(RowBatch, RefusesBytesPastItsBound) {
  const struct {
    const char* what;
    std::vector<std::string> appended;
    std::string next;
    bool fits;
  } cases[] = {
      {"an empty batch, a field as large as the bound", {}, std::string(16, 'a'), true},
      {"an empty batch, a field past the bound", {}, std::string(17, 'a'), false},
      {"a batch filled to one byte short", {std::string(15, 'a')}, "b", true},
      {"a full batch", {std::string(10, 'a'), std::string(6, 'b')}, "c", false},
      {"room for part of the field only", {std::string(12, 'a')}, "bcdef", false},
  };
  for (const auto& c : cases) {
    quaywise::gtfs::BasicRowBatch<16> b;
    std::vector<std::uint32_t> offsets;
    for (const std::string& s : c.appended) {
      ASSERT_TRUE(b.fits(s.size())) << c.what;
      offsets.push_back(b.append(s));
    }
    EXPECT_EQ(b.fits(c.next.size()), c.fits) << c.what;
    std::size_t at = 0;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      EXPECT_EQ(offsets[i], at) << c.what;
      EXPECT_EQ(b.bytes.substr(offsets[i], c.appended[i].size()), c.appended[i]) << c.what;
      at += c.appended[i].size();
    }
  }
}

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "gtfs_support.h"

namespace quaywise::gtfs {
namespace {

using namespace quaywise::gtfs::testing;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUAYWISE_HAS_ASAN 1
#endif
#endif
#ifndef QUAYWISE_HAS_ASAN
#define QUAYWISE_HAS_ASAN 0
#endif

// Under ever smaller limits on memory, an import whose large stop_times.txt
// is split in threads either works or says "out of memory" with status 1:
// a thread that cannot start or allocate never aborts the program.
// Not built under AddressSanitizer, which maps more address space than any
// limit here allows.
#if !defined(__SANITIZE_ADDRESS__) && !QUAYWISE_HAS_ASAN
TEST(Pipeline, RunningOutOfMemoryInAnyThreadIsToldNotAnAbort) {
  // Bytes of address space the process has mapped.
  auto mapped = [] {
    std::ifstream f("/proc/self/statm");
    std::size_t pages = 0;
    f >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  };
  TempDir d;
  Tables t = basefeed();
  // 40 MB of rows at a stop no pair asks for: a table split in threads.
  std::string& rows = t["stop_times.txt"];
  for (int i = 0; rows.size() < (40u << 20); ++i) rows += "T1,07:00:00,07:00:00,XX,10" + std::to_string(i) + "\n";
  const std::string feed = writefeed(d, t);
  const std::string out = d / "one.txt";
  int told = 0, worked = 0;
  for (const std::size_t extra : {0, 2, 4, 8, 12, 16, 24, 32, 48, 64, 96, 128, 256}) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::size_t limit = mapped() + (extra << 20);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      const rlimit rl{limit, limit};
      ::setrlimit(RLIMIT_AS, &rl);
      const Result r = run({"timetable", feed, "Quayside", "Harbour Point", "-o", out, "--weekday", "2026-12-23",
                            "--weekend", "2026-12-26"});
      if (!r.err.empty() && ::write(fds[1], r.err.data(), r.err.size()) < 0) ::_exit(99);
      ::_exit(r.status);
    }
    ::close(fds[1]);
    std::string err;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << " with " << extra << " MiB more";
    if (WEXITSTATUS(status) == 0) {
      ++worked;
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 1) << extra << " MiB more: " << err;
      EXPECT_EQ(err, "quaywise-gtfs: out of memory\n") << extra << " MiB more";
      ++told;
    }
  }
  EXPECT_GT(told, 0) << "no limit made the import run out of memory";
  EXPECT_GT(worked, 0) << "the import failed under every limit";
}
#endif

}  // namespace
}  // namespace quaywise::gtfs
