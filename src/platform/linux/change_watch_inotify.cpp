// Changes of directories on Linux: one inotify descriptor, without blocking, a watch per
// directory (never through a link) for the names made, removed and renamed in it and for the
// directory itself going away.
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/change_watch.h"
#include "platform/errors.h"

namespace lumoset::platform {
namespace {

// Entries made, removed or renamed, and the directory itself removed or moved away. Writes
// inside files are not asked for: they are what a running browser does all the time.
constexpr std::uint32_t kMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

Error failure(const char* op, const std::string& path) {
  const int err = errno;
  return stepError(op, path, err);
}

}  // namespace

Result<ChangeWatch> ChangeWatch::open() {
  const int handle = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (handle < 0) return fail(failure("inotify_init1", ""));
  return ChangeWatch(handle);
}

ChangeWatch::ChangeWatch(ChangeWatch&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

ChangeWatch& ChangeWatch::operator=(ChangeWatch&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

ChangeWatch::~ChangeWatch() {
  if (handle_ >= 0) ::close(handle_);
}

Result<int> ChangeWatch::add(const std::string& dir) {
  const int watch = ::inotify_add_watch(handle_, dir.c_str(), kMask);
  if (watch < 0) return fail(failure("inotify_add_watch", dir));
  return watch;
}

void ChangeWatch::remove(int watch) { ::inotify_rm_watch(handle_, watch); }

DirectoryChanges ChangeWatch::take() {
  DirectoryChanges out;
  alignas(struct inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(handle_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN: nothing more for now
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        out.overflow = true;
        continue;
      }
      // The end of a watch whose directory went away, told after IN_DELETE_SELF/IN_MOVE_SELF.
      if (event->mask & IN_IGNORED) continue;
      out.changes.push_back({event->wd, event->len ? std::string(event->name) : std::string()});
    }
  }
  return out;
}

}  // namespace lumoset::platform
