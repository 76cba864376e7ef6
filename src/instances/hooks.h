#pragma once
// What the other features learn of an instance's and a workspace's life, and where they take
// part in it: a launcher that follows its instance's name, the link rules that follow it, a
// shared workspace's server that must agree to a change first and hands a start the newest
// profile. The page's aggregate (home/) fills the hooks once with each feature's part; the
// instances' and workspaces' operations call them at each step through the functions below and
// name no feature.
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
  // An instance being renamed (with its new name): asked once its profile has its new name,
  // under the change lock of the workspace's launch settings; should the rename then fail here,
  // the same is asked back (the instance by its new name, the old name as the new). Once the
  // rename is whole, what follows it.
  Asks<const InstanceTarget&, const std::string&> renaming;
  Tells<const InstanceTarget&, const std::string&> renamed;
  // An instance about to be moved to the trash (a deletion for good comes where the trash could
  // not take it, after these were asked); once deleted either way, what follows.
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

// The calls of each point. An Asks list answers its first refusal, the parts after it not
// asked; a renaming refused answers so once the parts that agreed before it were asked back.
Outcome<void> askAdding(Session& session, const InstanceTarget& target);
Outcome<void> askRenaming(Session& session, const InstanceTarget& target, const std::string& newName);
void tellRenamed(Session& session, const InstanceTarget& target, const std::string& newName);
Outcome<void> askDeleting(Session& session, const InstanceTarget& target);
void tellDeleted(Session& session, const InstanceTarget& target);

// What the parts of a start do once its launch is over, in the order they were asked.
struct StartParts {
  std::vector<InstanceHooks::AfterLaunch> after;

  // Tells each the browser's pid, 0 when it did not start.
  void launched(int pid) const;
};
// Asks each part of a start; one that refuses answers its refusal once the parts asked before
// it were told that nothing started.
Outcome<StartParts> askStarting(Session& session, const InstanceTarget& target);
// The first version a part answers, none when none does.
std::optional<std::string> incomingVersion(Session& session, const InstanceTarget& target);
// Whether a part holds the instance elsewhere.
bool heldElsewhere(Session& session, const InstanceTarget& target);

void tellWorkspaceRenamed(Session& session, const WorkspaceTarget& target, const std::string& newName);
void tellWorkspaceDeleted(Session& session, const WorkspaceTarget& target);

}  // namespace lumoset
