#pragma once
// A latch that a test opens by hand: a call held on another thread waits at it until the test
// has seen what it wants to see meanwhile.
#include <condition_variable>
#include <mutex>

namespace lumoset::testsupport {

class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

}  // namespace lumoset::testsupport
