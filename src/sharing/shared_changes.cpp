// Adding, renaming and deleting an instance of a shared workspace on the server: its folder
// made, moved without overwriting, moved to the server's trash. Adding and deleting ask the
// server first, so that a refusal there changes nothing here; a rename follows the local one,
// which is undone when the server refuses.
#include <optional>
#include <string>
#include <utility>

#include "service/answers.h"
#include "sharing/remote_account.h"
#include "sharing/shared_error.h"
#include "sharing/shared_instance.h"
#include "sharing/shared_lease.h"
#include "store/sync_state.h"

namespace lumoset {
namespace {

// The answer of a change the server refused.
Failure refusal(Context ctx, const SharedError& error) {
  if (error.kind == SharedFailure::Locked) return heldElsewhere(holderOf(error));
  if (error.kind == SharedFailure::PreconditionFailed) return refuse(Fault::RemoteNameExists).error;
  return serverFailure(ctx, Fault::RemoteFailed, error);
}

// Does the step with the workspace's session where the workspace is linked; nothing where not.
template <class Step>
Outcome<void> whereLinked(Session& home, const InstanceTarget& target, Step step) {
  Outcome<std::optional<RemoteSession>> session = remoteSession(home.ctx, target.workspace);
  if (!session) return fail(std::move(session).error());
  if (!*session) return {};
  return step(**session);
}

// The instance's folder on the server (nullopt when there is none), refused when another
// machine holds its lease (the last one named of another's).
Outcome<std::optional<ServerInstance>> unheldOnServer(Context ctx, const RemoteSession& session,
                                                      const std::string& name) {
  auto there = session.folder->findInstance(name);
  if (!there) return fail(serverFailure(ctx, Fault::RemoteFailed, there.error()));
  if (*there) {
    std::optional<remote::LeaseOwner> heldBy;
    for (const remote::LeaseOwner& holder : (*there)->holders) {
      if (!isThisMachine(session, holder)) heldBy = holder;
    }
    if (heldBy) return fail(heldElsewhere(heldBy));
  }
  return std::move(there).value();
}

}  // namespace

bool onServerOnly(Session& home, const InstanceTarget& target) {
  Outcome<std::optional<RemoteSession>> session = remoteSession(home.ctx, target.workspace);
  if (!session || !*session) return false;
  const auto there = (*session)->folder->findInstance(target.name);
  return there && there->has_value();
}

Outcome<void> sharedAdd(Session& home, const InstanceTarget& target) {
  return whereLinked(home, target, [&](RemoteSession& at) -> Outcome<void> {
    const auto there = at.folder->findInstance(target.name);
    if (!there) return fail(serverFailure(home.ctx, Fault::RemoteFailed, there.error()));
    if (*there) return refuse(Fault::RemoteNameExists);
    if (const auto made = at.folder->makeInstance(target.name); !made) return fail(refusal(home.ctx, made.error()));
    LogInfo(home.ctx, "已在共享文件夹中创建实例: " + target.name);
    return {};
  });
}

Outcome<void> sharedRename(Session& home, const InstanceTarget& target, const std::string& newName) {
  return whereLinked(home, target, [&](RemoteSession& at) -> Outcome<void> {
    const Outcome<std::optional<ServerInstance>> there = unheldOnServer(home.ctx, at, target.name);
    if (!there) return fail(there.error());
    if (!*there) return {};
    if (const auto moved = at.folder->renameInstance(target.name, newName); !moved) {
      return fail(refusal(home.ctx, moved.error()));
    }
    LogInfo(home.ctx, "已在共享文件夹中修改实例: " + target.name + " -> " + newName);
    return {};
  });
}

void followSharedRename(Session& home, const InstanceTarget& target, const std::string& newName) {
  const auto followed = changeSyncState(target.workspace.dir, [&](SyncStateFile& file) {
    auto node = file.instances.extract(target.name);
    if (node.empty()) return false;
    node.key() = newName;
    file.instances.insert_or_assign(newName, std::move(node.mapped()));
    return true;
  });
  if (!followed) logFailure(home.ctx, kSyncStateUnreadable, followed.error());
}

Outcome<void> sharedDelete(Session& home, const InstanceTarget& target) {
  return whereLinked(home, target, [&](RemoteSession& at) -> Outcome<void> {
    const Outcome<std::optional<ServerInstance>> there = unheldOnServer(home.ctx, at, target.name);
    if (!there) return fail(there.error());
    if (*there) {
      if (const auto trashed = at.folder->trashInstance(target.name); !trashed) {
        return fail(refusal(home.ctx, trashed.error()));
      }
      LogInfo(home.ctx, "共享文件夹中的实例已移到 .trash: " + target.name);
    }
    const auto dropped = changeSyncState(target.workspace.dir,
                                         [&](SyncStateFile& file) { return file.instances.erase(target.name) > 0; });
    if (!dropped) logFailure(home.ctx, kSyncStateUnreadable, dropped.error());
    return {};
  });
}

}  // namespace lumoset
