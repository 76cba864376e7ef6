#pragma once
// Jobs run again and again in the background, each on a thread of its own, until stopped.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lumoset::shell {

class Repeater {
 public:
  Repeater() = default;
  Repeater(const Repeater&) = delete;
  Repeater& operator=(const Repeater&) = delete;
  ~Repeater() { stop(); }

  // Runs job every interval, the first time one interval from now; nothing once stopped.
  void add(std::chrono::milliseconds interval, std::function<void()> job);
  // Ends every job: a job running is waited for, none runs after. Safe to call again.
  void stop();

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace lumoset::shell
