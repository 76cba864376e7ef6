#pragma once
// Notice of entries made, removed or renamed in directories, read without waiting: a program
// that keeps what it learnt from many directories looks again only where something changed.
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace lumoset::platform {

// One change in a watched directory: the watch it came through and the entry's name (empty
// when the change is to the directory itself: it was removed or moved away, and its watch
// has ended).
struct DirectoryChange {
  int watch = 0;
  std::string name;
};

struct DirectoryChanges {
  std::vector<DirectoryChange> changes;
  // Changes were lost (the system's queue overflowed): anything watched may have changed.
  bool overflow = false;
};

// A set of watched directories. Moves, never copies; closing it ends every watch.
class ChangeWatch {
 public:
  static Result<ChangeWatch> open();
  ChangeWatch(ChangeWatch&& other) noexcept;
  ChangeWatch& operator=(ChangeWatch&& other) noexcept;
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;
  ~ChangeWatch();

  // Watches the directory (its entries, not below them) and answers the watch's number. The
  // system limits how many directories one user may watch; past it this fails.
  Result<int> add(const std::string& dir);
  void remove(int watch);
  // The changes since the last call, in the order they happened; never waits.
  DirectoryChanges take();

 private:
  // The system's side: inotify's descriptor on Linux; on Windows the address of the watched
  // directories' state, which its implementation owns.
  explicit ChangeWatch(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;
};

}  // namespace lumoset::platform
