// A bounded hand-off from a producer thread to one consumer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quaywise::gtfs {

// The producer runs in a thread of its own, at most depth items ahead of the
// consumer. Items the consumer is done with go back to the producer to be
// filled again, so their buffers are reused. Whatever the producer throws
// is thrown again in the consumer's thread, after the items made before it.
template <typename Item>
class Pipeline {
 public:
  // produce fills an item (a fresh one or one handed back, which it must
  // clear) and returns false once nothing follows; an item left empty()
  // is not handed over.
  using Producer = std::function<bool(Item&)>;

  // A thread that cannot be started for want of memory is std::bad_alloc.
  Pipeline(std::size_t depth, Producer produce) : depth_(depth), produce_(std::move(produce)) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
      if (e.code() == std::errc::resource_unavailable_try_again || e.code() == std::errc::not_enough_memory)
        throw std::bad_alloc();
      throw;
    }
  }
  // Stops the producer once its current item is made.
  ~Pipeline() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // Hands item back and puts the next one in its place; false at the end.
  // Each side wakes the other only when it may be waiting: a wake-up costs
  // more than the little work between two of them.
  bool next(Item& item) {
    std::unique_lock<std::mutex> lock(m_);
    if (!item.empty()) spare_.push_back(std::move(item));
    cv_.wait(lock, [this] { return !ready_.empty() || done_; });
    if (ready_.empty()) {
      item = Item();
      if (error_) std::rethrow_exception(error_);
      return false;
    }
    item = std::move(ready_.front());
    // The producer waits only while depth items are ready.
    const bool full = ready_.size() >= depth_;
    ready_.pop_front();
    if (full) cv_.notify_all();
    return true;
  }

 private:
  void run() {
    try {
      for (bool more = true; more;) {
        Item item;
        if (!take(item)) return;
        more = produce_(item);
        std::lock_guard<std::mutex> lock(m_);
        // The consumer waits only while none is ready.
        const bool empty = ready_.empty();
        if (!item.empty()) ready_.push_back(std::move(item));
        if (!more) done_ = true;
        if (empty || done_) cv_.notify_all();
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(m_);
      error_ = std::current_exception();
      done_ = true;
      cv_.notify_all();
    }
  }
  // Waits for room; false when stopped.
  bool take(Item& item) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return stop_ || ready_.size() < depth_; });
    if (stop_) return false;
    if (!spare_.empty()) {
      item = std::move(spare_.back());
      spare_.pop_back();
    }
    return true;
  }

  const std::size_t depth_;
  Producer produce_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Item> ready_;
  std::vector<Item> spare_;
  bool done_ = false;
  bool stop_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};

}  // namespace quaywise::gtfs
