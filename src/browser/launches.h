#pragma once
// The browsers this program started, by profile directory: a browser counts as running from
// its start, before it has made its profile lock.
#include <map>
#include <mutex>
#include <string>

namespace lumoset {

class Launches {
 public:
  void remember(const std::string& profileDir, int pid) {
    std::lock_guard lock(mutex_);
    pids_[profileDir] = pid;
  }
  void forget(const std::string& profileDir) {
    std::lock_guard lock(mutex_);
    pids_.erase(profileDir);
  }
  // The last browser started for the profile, 0 for none.
  int pidFor(const std::string& profileDir) const {
    std::lock_guard lock(mutex_);
    const auto it = pids_.find(profileDir);
    return it == pids_.end() ? 0 : it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, int> pids_;
};

}  // namespace lumoset
