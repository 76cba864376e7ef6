#pragma once
// What the other features learn of an instance's and a workspace's life, and where they take
// part in it: a launcher that follows its instance's name, the link rules that follow it, a
// shared workspace's server that must agree to a change first and hands a start the newest
// profile. The page's aggregate (home/) fills the hooks once with each feature's part; the
// instances' and workspaces' operations call them at each step and name no feature.
//
// Each list is called in the order its parts were added. A part that may refuse answers a
// Failure, and the operation answers it with nothing changed here; a part that follows a change
// done never fails it (it logs what it could not mend).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "service/failure.h"
#include "service/session.h"
#include "service/targets.h"

namespace lumoset {

struct InstanceHooks {
  template <class... Args>
  using Asks = std::vector<std::function<Outcome<void>(Session&, Args...)>>;
  template <class... Args>
  using Tells = std::vector<std::function<void(Session&, Args...)>>;

  // An instance about to be made (added, imported, copied), before its directory is.
  Asks<const InstanceTarget&> adding;
  // An instance about to be renamed (with its new name), and, should the rename then fail
  // here, the same asked back (the old name as the new); once renamed, what follows it.
  Asks<const InstanceTarget&, const std::string&> renaming;
  Tells<const InstanceTarget&, const std::string&> renamed;
  // An instance about to be deleted (to the trash or for good); once deleted, what follows.
  Asks<const InstanceTarget&> deleting;
  Tells<const InstanceTarget&> deleted;

  // A start: before the browser is launched, a part may refuse it or make the profile ready,
  // and answers what it does once the launch is over (the browser's pid, 0 when it did not
  // start).
  using AfterLaunch = std::function<void(int pid)>;
  std::vector<std::function<Outcome<AfterLaunch>(Session&, const InstanceTarget&)>> starting;
  // The version of the browser that last wrote the profile a start would bring in from
  // elsewhere (none: the local one is what starts).
  std::vector<std::function<std::optional<std::string>(Session&, const InstanceTarget&)>> incomingVersion;
  // Whether an instance not on this machine is one of the workspace's all the same (a shared
  // workspace's instance that only its server holds yet).
  std::vector<std::function<bool(Session&, const InstanceTarget&)>> elsewhere;

  // A workspace renamed (with its new name) or deleted, once done.
  Tells<const WorkspaceTarget&, const std::string&> workspaceRenamed;
  Tells<const WorkspaceTarget&> workspaceDeleted;
};

// The session's hooks; none (an empty set) for a session that was given none.
const InstanceHooks& hooksOf(const Session& session);

}  // namespace lumoset
