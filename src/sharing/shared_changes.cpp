// Adding, renaming and deleting an instance of a shared workspace on the server: its folder
// made, moved without overwriting, moved to the server's trash. Adding and deleting ask the
// server first, so that a refusal there changes nothing here; a rename follows the local one,
// which is undone when the server refuses.
#include <optional>
#include <string>
#include <utility>

#include "service/answers.h"
#include "sharing/lease_owner.h"
#include "sharing/remote_account.h"
#include "sharing/remote_sync.h"
#include "sharing/shared_instance.h"
#include "sharing/shared_names.h"
#include "store/sync_state.h"

namespace lumoset {
namespace {

// The answer of a MOVE or MKCOL the server refused.
Dto refusal(Session& home, const remote::DavError& error) {
  if (error.kind == remote::DavFailure::Locked) {
    return failure(leaseRefusalText(LeaseRefused{remote::decodeLeaseOwner(error.lockHolder)}));
  }
  if (error.kind == remote::DavFailure::PreconditionFailed) return failure(kRemoteNameExists);
  return remoteFailure(home.ctx, kRemoteFailed, error);
}

// What the server has of the instance: whether its folder is there, and who else holds its
// lease (another machine's, named in the lock's owner).
struct OnServer {
  bool there = false;
  std::optional<remote::LeaseOwner> heldBy;
};

Result<OnServer, remote::DavError> onServer(const RemoteSession& session, const std::string& name) {
  auto found = remote::propfind(session.account, instanceFolderUrl(session, name), remote::DavDepth::Zero);
  if (!found) {
    if (found.error().kind == remote::DavFailure::Missing) return OnServer{};
    return fail(std::move(found).error());
  }
  OnServer out{true, std::nullopt};
  for (const remote::DavResource& resource : *found) {
    for (const remote::DavLock& lock : resource.locks) {
      std::optional<remote::LeaseOwner> owner = remote::decodeLeaseOwner(lock.owner);
      if (owner && !isThisMachine(session, *owner)) out.heldBy = std::move(owner);
    }
  }
  return out;
}

}  // namespace

bool onServerOnly(Context ctx, const InstanceTarget& target) {
  Result<std::optional<RemoteSession>, Dto> session = remoteSession(ctx, target.workspace);
  if (!session || !*session) return false;
  const auto there = onServer(**session, target.name);
  return there && there->there;
}

std::optional<Dto> sharedAdd(Session& home, const InstanceTarget& target) {
  Result<std::optional<RemoteSession>, Dto> session = remoteSession(home.ctx, target.workspace);
  if (!session) return std::move(session).error();
  if (!*session) return std::nullopt;
  const auto there = onServer(**session, target.name);
  if (!there) return remoteFailure(home.ctx, kRemoteFailed, there.error());
  if (there->there) return failure(kRemoteNameExists);
  if (const auto made = remote::makeFolder((*session)->account, instanceFolderUrl(**session, target.name)); !made) {
    return refusal(home, made.error());
  }
  LogInfo(home.ctx, "已在共享文件夹中创建实例: " + target.name);
  return std::nullopt;
}

std::optional<Dto> sharedRename(Session& home, const InstanceTarget& target, const std::string& newName) {
  Result<std::optional<RemoteSession>, Dto> session = remoteSession(home.ctx, target.workspace);
  if (!session) return std::move(session).error();
  if (!*session) return std::nullopt;
  const RemoteSession& at = **session;
  const auto there = onServer(at, target.name);
  if (!there) return remoteFailure(home.ctx, kRemoteFailed, there.error());
  if (!there->there) return std::nullopt;
  if (there->heldBy) return failure(leaseRefusalText(LeaseRefused{there->heldBy}));
  remote::MoveConditions conditions;
  conditions.overwrite = false;
  if (const auto moved = remote::moveResource(at.account, instanceFolderUrl(at, target.name),
                                              instanceFolderUrl(at, newName), conditions);
      !moved) {
    return refusal(home, moved.error());
  }
  LogInfo(home.ctx, "已在共享文件夹中修改实例: " + target.name + " -> " + newName);
  return std::nullopt;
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

std::optional<Dto> sharedDelete(Session& home, const InstanceTarget& target) {
  Result<std::optional<RemoteSession>, Dto> session = remoteSession(home.ctx, target.workspace);
  if (!session) return std::move(session).error();
  if (!*session) return std::nullopt;
  const RemoteSession& at = **session;
  const auto there = onServer(at, target.name);
  if (!there) return remoteFailure(home.ctx, kRemoteFailed, there.error());
  if (there->heldBy) return failure(leaseRefusalText(LeaseRefused{there->heldBy}));
  if (there->there) {
    const remote::DavUrl trash = remote::memberUrl(at.folder, kServerTrashFolder, true);
    if (const auto trashThere = remote::propfind(at.account, trash, remote::DavDepth::Zero);
        !trashThere && trashThere.error().kind == remote::DavFailure::Missing) {
      if (const auto made = remote::makeFolder(at.account, trash); !made) return refusal(home, made.error());
    }
    const remote::DavUrl to = remote::memberUrl(trash, target.name + "-" + nameStamp(), true);
    if (const auto moved = remote::moveResource(at.account, instanceFolderUrl(at, target.name), to, {}); !moved) {
      return refusal(home, moved.error());
    }
    LogInfo(home.ctx, "共享文件夹中的实例已移到 .trash: " + target.name);
  }
  const auto dropped =
      changeSyncState(target.workspace.dir, [&](SyncStateFile& file) { return file.instances.erase(target.name) > 0; });
  if (!dropped) logFailure(home.ctx, kSyncStateUnreadable, dropped.error());
  return std::nullopt;
}

}  // namespace lumoset
