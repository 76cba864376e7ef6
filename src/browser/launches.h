#pragma once
// The browsers this program started, by profile directory: a browser counts as running from
// its start, before it has made its profile lock. Each start is kept with its time, and
// whether its end has been told to the user yet, so that an end soon after the start is told
// once, by whichever of the start and the status watch sees it first.
#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace lumoset {

class Launches {
 public:
  void remember(const std::string& profileDir, int pid) {
    std::lock_guard lock(mutex_);
    pids_[profileDir] = Started{pid, std::chrono::steady_clock::now(), false};
  }
  void forget(const std::string& profileDir) {
    std::lock_guard lock(mutex_);
    pids_.erase(profileDir);
  }
  // The last browser started for the profile, 0 for none.
  int pidFor(const std::string& profileDir) const {
    std::lock_guard lock(mutex_);
    const auto it = pids_.find(profileDir);
    return it == pids_.end() ? 0 : it->second.pid;
  }
  // When the last browser for the profile was started; the epoch for none.
  std::chrono::steady_clock::time_point startedAt(const std::string& profileDir) const {
    std::lock_guard lock(mutex_);
    const auto it = pids_.find(profileDir);
    return it == pids_.end() ? std::chrono::steady_clock::time_point{} : it->second.at;
  }
  // Whether the end of the last browser started for the profile has been told.
  bool endTold(const std::string& profileDir) const {
    std::lock_guard lock(mutex_);
    const auto it = pids_.find(profileDir);
    return it != pids_.end() && it->second.endTold;
  }
  // True the first time it is asked for the start of pid: the caller is the one to tell of its end.
  bool claimEndTold(const std::string& profileDir, int pid) {
    std::lock_guard lock(mutex_);
    const auto it = pids_.find(profileDir);
    if (it == pids_.end() || it->second.pid != pid || it->second.endTold) return false;
    it->second.endTold = true;
    return true;
  }

 private:
  struct Started {
    int pid = 0;
    std::chrono::steady_clock::time_point at;
    bool endTold = false;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Started> pids_;
};

}  // namespace lumoset
