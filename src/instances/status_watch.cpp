#include "instances/status_watch.h"

#include <utility>

#include "browser/browser_state.h"
#include "instances/start_settle.h"
#include "platform/paths.h"
#include "store/data_dir.h"
#include "store/names.h"

namespace lumoset {
namespace {

// The entries of a profile whose change may mean a browser took or let go of it: Chromium's
// SingletonLock, Firefox's lock link and its .parentlock.
bool isLockName(const std::string& name) { return name.empty() || isProfileLock(name); }

}  // namespace

void StatusWatch::startOver(const std::string& workspace, const std::string& workspaceDir) {
  watch_.reset();
  byWatch_.clear();
  entries_.clear();
  order_.clear();
  stale_.clear();
  workspace_ = workspace;
  workspaceDir_ = workspaceDir;
  workspaceWatch_ = -1;
  listStale_ = true;
  started_ = true;
  ++version_;
  if (Result<platform::ChangeWatch> opened = platform::ChangeWatch::open()) {
    watch_.emplace(std::move(opened).value());
    if (const Result<int> added = watch_->add(workspaceDir)) workspaceWatch_ = *added;
  }
}

void StatusWatch::takeChanges() {
  if (!watch_) return;
  const platform::DirectoryChanges taken = watch_->take();
  if (taken.overflow) {
    listStale_ = true;
    for (const auto& [name, entry] : entries_) stale_.insert(name);
  }
  for (const platform::DirectoryChange& change : taken.changes) {
    if (change.watch == workspaceWatch_) {
      // The workspace directory itself went away or moved: its watch is over, and a directory
      // made again under its name needs a new one.
      if (change.name.empty()) {
        startOver(workspace_, workspaceDir_);
        return;
      }
      listStale_ = true;
      continue;
    }
    const auto found = byWatch_.find(change.watch);
    if (found != byWatch_.end() && isLockName(change.name)) stale_.insert(found->second);
  }
  // Without a watch on the workspace itself, instances made or removed are seen only by
  // listing it every time.
  if (workspaceWatch_ < 0) listStale_ = true;
}

std::optional<ErrorOf<ListingFailure>> StatusWatch::relist() {
  Listing listing = GetInstanceDirs(workspace_);
  if (!listing) return std::move(listing).error();
  // The watches of instances gone end first: a directory renamed keeps its watch, and the
  // system answers a new watch on it under the same number.
  std::map<std::string, Entry> entries;
  for (const std::string& name : *listing) {
    const auto kept = entries_.find(name);
    if (kept == entries_.end()) continue;
    entries.emplace(name, kept->second);
    entries_.erase(kept);
  }
  for (const auto& [name, gone] : entries_) {
    if (gone.watch >= 0 && watch_) {
      watch_->remove(gone.watch);
      byWatch_.erase(gone.watch);
    }
    stale_.erase(name);
  }
  for (const std::string& name : *listing) {
    if (entries.count(name)) continue;
    // Watched before its state is read, so that no change between the two is missed.
    Entry entry;
    if (watch_) {
      if (const Result<int> added = watch_->add(*childPath(workspaceDir_, name))) {
        entry.watch = *added;
        byWatch_[*added] = name;
      }
    }
    entries.emplace(name, entry);
    stale_.insert(name);
  }
  if (*listing != order_) {
    ++version_;
    ++listVersion_;
  }
  order_ = std::move(*listing);
  entries_ = std::move(entries);
  listStale_ = false;
  return std::nullopt;
}

void StatusWatch::letGo() {
  std::lock_guard lock(mutex_);
  watch_.reset();
  byWatch_.clear();
  started_ = false;
}

Result<StatusReading, ErrorOf<ListingFailure>> StatusWatch::read(const std::string& workspace,
                                                                 const std::string& workspaceDir) {
  std::lock_guard lock(mutex_);
  if (!started_ || workspace != workspace_ || workspaceDir != workspaceDir_) startOver(workspace, workspaceDir);
  takeChanges();
  if (listStale_) {
    if (std::optional<ErrorOf<ListingFailure>> failed = relist()) return fail(std::move(*failed));
  }

  StatusReading reading;
  reading.instances.reserve(order_.size());
  bool changed = false;
  for (const std::string& name : order_) {
    Entry& entry = entries_.at(name);
    const std::string profileDir = *childPath(workspaceDir_, name);
    const int launched = launches_->pidFor(profileDir);
    // A holder may end without the directory changing (its record lock goes with it).
    if (entry.watch < 0 || entry.state.running || entry.state.occupied() || launched > 0 || stale_.count(name)) {
      const BrowserState now = probeProfile(profileDir, launched);
      if (now.running != entry.state.running || now.pid != entry.state.pid || now.heldBy != entry.state.heldBy) {
        changed = true;
      }
      entry.state = now;
      if (launched > 0 && !now.running && !launches_->endTold(profileDir)) {
        if (std::optional<std::string> text = endedAtOnce(*launches_, profileDir)) {
          reading.endedAtOnce.push_back({name, profileDir, launched, std::move(*text)});
        }
      }
    }
    reading.instances.push_back({name, entry.state});
  }
  stale_.clear();
  if (changed) ++version_;
  reading.version = version_;
  reading.listVersion = listVersion_;
  return reading;
}

}  // namespace lumoset
