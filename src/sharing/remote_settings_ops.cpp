// A workspace linked to a shared folder: the link saved (remote.json) with its password in the
// secret store, read back without the password, and tried.
#include <optional>
#include <string>
#include <utility>

#include "service/answers.h"
#include "service/targets.h"
#include "sharing/remote_account.h"
#include "sharing/remote_settings.h"
#include "sharing/shared_error.h"
#include "sharing/shared_folder_factory.h"

namespace lumoset {
namespace {

// The workspace's kept password removed; a store that is not there keeps none.
Result<bool, platform::SecretError> removePassword(Context ctx, const WorkspaceTarget& target, const RemoteLink& link) {
  auto removed = platform::removeSecret(remoteSecretKey(target, link));
  if (!removed && removed.error().kind != platform::SecretFailure::NoStore) {
    logFailure(ctx, kSecretNotSaved, removed.error().error);
  }
  return removed;
}

}  // namespace

Outcome<void> saveWorkspaceRemote(Session& session, const WorkspaceRemote& given) {
  const Context ctx = session.ctx;
  const Outcome<WorkspaceTarget> target = currentTarget(session, Presence::Required);
  if (!target) return fail(target.error());
  Outcome<std::optional<RemoteLink>> old = remoteLinkOf(ctx, *target);
  if (!old) return fail(std::move(old).error());

  if (given.url.empty()) {
    LogInfo(ctx, "取消共享工作空间: " + target->name);
    if (*old) static_cast<void>(removePassword(ctx, *target, **old));
    if (const Result<void> written = writeRemoteLink(target->dir, std::nullopt); !written) {
      return fail(cannotDo(ctx, Fault::RemoteNotSaved, written.error()));
    }
    return {};
  }

  std::optional<std::string> address = sharedFolderAddress(given.url);
  if (!address) return refuse(Fault::RemoteUrlInvalid);
  if (given.user.empty()) return refuse(Fault::RemoteUserMissing);
  const RemoteLink link{std::move(*address), given.user};
  LogInfo(ctx, "保存共享设置: " + target->name + " -> " + link.url + "（" + link.user + "）");
  if (const Result<void> written = writeRemoteLink(target->dir, link); !written) {
    return fail(cannotDo(ctx, Fault::RemoteNotSaved, written.error()));
  }

  // A password belongs to one server and one user: a changed address or user never takes the
  // kept one along, or a changed address would carry it to a server the user never gave it to.
  if (!given.password.empty()) {
    if (const auto stored = platform::storeSecret(remoteSecretKey(*target, link), given.password); !stored) {
      if (stored.error().kind == platform::SecretFailure::NoStore) {
        LogError(ctx, std::string(kNoSecretStore) + ": " + stored.error().error.text);
        return refuse(Fault::NoSecretStore);
      }
      return fail(cannotDo(ctx, Fault::SecretNotSaved, stored.error().error));
    }
  }
  if (!*old || **old == link) return {};
  const auto removed = removePassword(ctx, *target, **old);
  if (removed && *removed && given.password.empty()) {
    LogInfo(ctx, "共享地址或用户名已改变，已删除原来的密码: " + target->name);
    return refuse(Fault::RemotePasswordDropped);
  }
  return {};
}

Outcome<RemoteShown> loadWorkspaceRemote(Session& session) {
  const Outcome<WorkspaceTarget> target = currentTarget(session, Presence::Required);
  if (!target) return fail(target.error());
  Outcome<std::optional<RemoteLink>> link = remoteLinkOf(session.ctx, *target);
  if (!link) return fail(std::move(link).error());
  if (!*link) return RemoteShown{};
  const auto stored = platform::lookUpSecret(remoteSecretKey(*target, **link));
  return RemoteShown{std::move(*link), stored && stored->has_value()};
}

Outcome<void> testWorkspaceRemote(Session& session) {
  const Context ctx = session.ctx;
  const Outcome<WorkspaceTarget> target = currentTarget(session, Presence::Required);
  if (!target) return fail(target.error());
  Outcome<std::optional<RemoteSession>> opened = remoteSession(ctx, *target);
  if (!opened) return fail(std::move(opened).error());
  if (!*opened) return refuse(Fault::RemoteNotLinked);
  RemoteSession& at = **opened;
  LogInfo(ctx, "测试共享服务器: " + at.link.url);
  if (const auto probed = at.folder->probe(); !probed) {
    const ProbeFailure& failed = probed.error();
    return fail(serverFailure(ctx, failed.step == ProbeStep::Reach ? Fault::RemoteUnreachable : Fault::RemoteNoLocking,
                              failed.error));
  }
  LogInfo(ctx, "共享服务器可用: " + at.link.url);
  return {};
}

}  // namespace lumoset
