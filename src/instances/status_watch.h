#pragma once
// The running status of a workspace's instances, kept between reads: the profiles' locks are
// read again only where the directory watch saw a lock made, removed or renamed, where the
// browser is running (it may have ended without removing its lock), or where this program
// started a browser. A workspace of a thousand instances that nobody touches then costs
// almost nothing to read every second.
//
// Where directories cannot be watched (no watch at all, or past the system's limit), those
// profiles are read every time, as a plain probe would.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "browser/browser_state.h"
#include "browser/launches.h"
#include "platform/change_watch.h"
#include "store/data_dir.h"

namespace lumoset {

struct InstanceState {
  std::string name;
  BrowserState state;
};

// A browser this program started that ended with a failure status soon after its start
// (endedAtOnce in instances/start_settle.h), not yet told: its instance, profile, pid and the text.
struct EndedAtOnce {
  std::string name;
  std::string profileDir;
  int pid = 0;
  std::string text;
};

// What a read answers: the instances in listing order with their states, a version that
// grows whenever the list or a state differs from the previous read, a list version that
// grows only when the list itself does (instances made, removed or renamed by anyone, or
// another workspace read), so that a reader can tell a new set of instances from new states,
// and the browsers seen ended at once.
struct StatusReading {
  std::uint64_t version = 0;
  std::uint64_t listVersion = 0;
  std::vector<InstanceState> instances;
  std::vector<EndedAtOnce> endedAtOnce;
};

class StatusWatch {
 public:
  explicit StatusWatch(std::shared_ptr<Launches> launches) : launches_(std::move(launches)) {}

  // Reads the workspace (its name and its directory), failing as its listing fails. A read
  // of another workspace than the last starts over.
  Result<StatusReading, ErrorOf<ListingFailure>> read(const std::string& workspace, const std::string& workspaceDir);

  // Closes the directories the watch holds open (Windows refuses to move a directory while
  // something below it is open); the next read starts over, its version still growing from
  // this one's, so that a reader that knows an earlier version sees the list again.
  void letGo();

 private:
  struct Entry {
    BrowserState state;
    int watch = -1;  // -1: not watched, read every time
  };

  void startOver(const std::string& workspace, const std::string& workspaceDir);
  void takeChanges();
  std::optional<ErrorOf<ListingFailure>> relist();

  std::shared_ptr<Launches> launches_;
  std::mutex mutex_;
  std::optional<platform::ChangeWatch> watch_;
  std::string workspace_;
  std::string workspaceDir_;
  int workspaceWatch_ = -1;
  bool started_ = false;
  bool listStale_ = true;
  std::vector<std::string> order_;
  std::map<std::string, Entry> entries_;
  std::map<int, std::string> byWatch_;
  std::set<std::string> stale_;
  std::uint64_t version_ = 0;
  std::uint64_t listVersion_ = 0;
};

}  // namespace lumoset
