#include "shell/repeater.h"

#include <algorithm>
#include <utility>

namespace lumoset::shell {

void Repeater::add(std::chrono::milliseconds interval, std::function<void()> job) {
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  threads_.emplace_back([this, interval, job = std::move(job)] {
    auto next = std::chrono::steady_clock::now() + interval;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        if (wake_.wait_until(lock, next, [this] { return stopped_; })) return;
      }
      job();
      // A job that took longer than its interval runs again at once, never twice over.
      next = std::max(next + interval, std::chrono::steady_clock::now());
    }
  });
}

void Repeater::stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (std::thread& thread : threads) thread.join();
}

}  // namespace lumoset::shell
