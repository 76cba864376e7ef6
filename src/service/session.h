#pragma once
// The session the operations act in: what the window or the command gave them (the shell's
// context, the workspace a command points at), and what lives as long as it does (the browsers
// started here, the bulk work under way, the running-status watch, the browsers' versions).
// Every feature takes it; HomeEvent, the page's aggregate of the features, is one.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "browser/launches.h"
#include "service/shell_context.h"

namespace lumoset {

class StatusWatch;
struct InstanceHooks;

// Bulk operations under way: CancelInstances counts up, and each operation cancels its items
// not yet begun once the count differs from the one it began with.
struct BulkRuns {
  std::atomic<std::uint64_t> cancelled{0};
};

// The version each browser program answers to --version, read once per path: nullopt for
// one that answered none.
struct BrowserVersions {
  std::mutex mutex;
  std::map<std::string, std::optional<std::string>> byPath;
};

// The running status kept between reads, made at the first read.
struct StatusWatchSlot {
  std::mutex mutex;
  std::shared_ptr<StatusWatch> watch;
};

struct Session {
  Context ctx = nullptr;
  // The browsers started through this session.
  std::shared_ptr<Launches> launches = std::make_shared<Launches>();
  std::shared_ptr<StatusWatchSlot> statusWatch = std::make_shared<StatusWatchSlot>();
  std::shared_ptr<BulkRuns> bulk = std::make_shared<BulkRuns>();
  std::shared_ptr<BrowserVersions> browserVersions = std::make_shared<BrowserVersions>();
  // The workspace every operation acts on instead of the current one (a command's
  // --workspace), leaving conf.json's lastWorkspace as it is; none: the current one. Set
  // before the first call.
  std::optional<std::string> workspace;
  // What the other features learn of the instances' life (instances/hooks.h); none for a
  // session made without them.
  std::shared_ptr<const InstanceHooks> hooks;

  void startup(Context context) { ctx = context; }

  // The workspace the operations act on, when it is a valid name or empty (none chosen): the
  // one named in `workspace`, or else the current one.
  std::optional<std::string> currentWorkspace() const;
};

// The current workspace, conf.json's lastWorkspace, when it is a valid name or empty (none
// chosen). The operations ask Session::currentWorkspace() instead, which a command may point
// at another workspace.
std::optional<std::string> lastWorkspace();

}  // namespace lumoset
