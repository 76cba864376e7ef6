// A workspace linked to a WebDAV folder: the link saved (remote.json) with its password in the
// secret store, read back without the password, and tried.
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "home/home_event.h"
#include "platform/host.h"
#include "service/answers.h"
#include "service/targets.h"
#include "sharing/remote_account.h"
#include "sharing/webdav/dav_client.h"

namespace lumoset {
namespace {

// The probe a test of the server locks, beside the workspace's instances.
std::string probeName() { return ".lumoset-probe-" + remote::encodeSegment(platform::hostName()); }

}  // namespace

Dto HomeEvent::SaveWorkspaceRemote(WorkspaceRemote given) {
  const Outcome<WorkspaceTarget> target = currentTarget(*this, Presence::Required);
  if (!target) return answerOf(target.error());
  Result<std::optional<RemoteLink>, Dto> old = remoteLinkOf(ctx, *target);
  if (!old) return std::move(old).error();

  if (given.url.empty()) {
    LogInfo(ctx, "取消共享工作空间: " + target->name);
    if (*old) {
      if (const auto removed = platform::removeSecret(remoteSecretKey(*target, **old));
          !removed && removed.error().kind != platform::SecretFailure::NoStore) {
        logFailure(ctx, kSecretNotSaved, removed.error().error);
      }
    }
    if (const Result<void> written = writeRemoteLink(target->dir, std::nullopt); !written) {
      return cannotAnswer(ctx, kRemoteNotSaved, written.error());
    }
    return success();
  }

  const auto url = remote::parseDavUrl(given.url);
  if (!url) return failure(kRemoteUrlInvalid);
  if (given.user.empty()) return failure(kRemoteUserMissing);
  const RemoteLink link{remote::urlText(*url), given.user};
  LogInfo(ctx, "保存共享设置: " + target->name + " -> " + link.url + "（" + link.user + "）");
  if (const Result<void> written = writeRemoteLink(target->dir, link); !written) {
    return cannotAnswer(ctx, kRemoteNotSaved, written.error());
  }

  // A password belongs to one server and one user: a changed address or user never takes the
  // kept one along, or a changed address would carry it to a server the user never gave it to.
  if (!given.password.empty()) {
    if (const auto stored = platform::storeSecret(remoteSecretKey(*target, link), given.password); !stored) {
      if (stored.error().kind == platform::SecretFailure::NoStore) {
        LogError(ctx, std::string(kNoSecretStore) + ": " + stored.error().error.text);
        return failure(kNoSecretStore);
      }
      return cannotAnswer(ctx, kSecretNotSaved, stored.error().error);
    }
  }
  if (!*old || **old == link) return success();
  const auto removed = platform::removeSecret(remoteSecretKey(*target, **old));
  if (!removed && removed.error().kind != platform::SecretFailure::NoStore) {
    logFailure(ctx, kSecretNotSaved, removed.error().error);
  }
  if (removed && *removed && given.password.empty()) {
    LogInfo(ctx, "共享地址或用户名已改变，已删除原来的密码: " + target->name);
    return failure(kRemotePasswordDropped);
  }
  return success();
}

Dto HomeEvent::LoadWorkspaceRemote() {
  const Outcome<WorkspaceTarget> target = currentTarget(*this, Presence::Required);
  if (!target) return answerOf(target.error());
  Result<std::optional<RemoteLink>, Dto> link = remoteLinkOf(ctx, *target);
  if (!link) return std::move(link).error();
  if (!*link) return success();
  const auto stored = platform::lookUpSecret(remoteSecretKey(*target, **link));
  nlohmann::ordered_json data;
  data["url"] = (*link)->url;
  data["user"] = (*link)->user;
  data["hasPassword"] = stored && stored->has_value();
  return success(jsonData(std::move(data)));
}

Dto HomeEvent::TestWorkspaceRemote() {
  const Outcome<WorkspaceTarget> target = currentTarget(*this, Presence::Required);
  if (!target) return answerOf(target.error());
  Result<std::optional<RemoteSession>, Dto> session = remoteSession(ctx, *target);
  if (!session) return std::move(session).error();
  if (!*session) return failure(kRemoteNotLinked);
  const RemoteSession& at = **session;
  LogInfo(ctx, "测试共享服务器: " + at.link.url);

  if (const auto found = remote::propfind(at.account, at.folder, remote::DavDepth::Zero); !found) {
    return remoteFailure(ctx, kRemoteUnreachable, found.error());
  }
  const remote::DavUrl probe = remote::memberUrl(at.folder, probeName(), false);
  const auto lock = remote::takeLock(at.account, probe, "lumoset probe", 60);
  if (!lock) {
    const remote::DavError& error = lock.error();
    if (error.kind == remote::DavFailure::BadAnswer || error.status == 405 || error.status == 501) {
      logFailure(ctx, kRemoteNoLocking, error.error);
      return failure(kRemoteNoLocking);
    }
    return remoteFailure(ctx, kRemoteNoLocking, error);
  }
  const remote::DavLockRef held{probe, lock->token};
  if (const auto released = remote::releaseLock(at.account, held); !released) {
    return remoteFailure(ctx, kRemoteNoLocking, released.error());
  }
  // A server may leave an empty resource where the lock was taken.
  static_cast<void>(remote::removeResource(at.account, probe));
  LogInfo(ctx, "共享服务器可用: " + at.link.url);
  return success();
}

}  // namespace lumoset
