/*
 * Builds what the remote steps need to reach a workspace's server. remoteSession takes the link
 * from remoteLinkOf, checks its address, sets the account's timings, finds the password and opens
 * the folder last, since the account must be complete by then. An unlinked workspace is a success
 * holding nullopt, so callers test the outcome first and the optional after it.
 */
#include "sharing/remote_account.h"

#include <utility>

#include "instances/child_environment.h"
#include "platform/environment.h"
#include "service/answers.h"
#include "sharing/shared_folder_factory.h"
#include "sharing/sync_timing.h"

namespace lumoset {

platform::SecretKey remoteSecretKey(const WorkspaceTarget& workspace, const RemoteLink& link) {
  return platform::SecretKey{workspace.dataDir, workspace.name, link.url, link.user};
}

Outcome<std::optional<RemoteLink>> remoteLinkOf(Context ctx, const WorkspaceTarget& workspace) {
  // A workspace without a name counts as unlinked, and its directory is not searched for a link.
  if (workspace.name.empty()) return std::optional<RemoteLink>{};
  Result<std::optional<RemoteLink>> link = readRemoteLink(workspace.dir);
  if (!link) return fail(cannotDo(ctx, Fault::RemoteUnreadable, link.error(), Reason::InMessage));
  return std::move(link).value();
}

Outcome<std::optional<RemoteSession>> remoteSession(Context ctx, const WorkspaceTarget& workspace,
                                                    std::optional<std::chrono::seconds> stall) {
  Outcome<std::optional<RemoteLink>> link = remoteLinkOf(ctx, workspace);
  if (!link) return fail(std::move(link).error());
  if (!*link) return std::optional<RemoteSession>{};
  RemoteSession session;
  session.link = std::move(**link);
  session.dataDir = workspace.dataDir;
  // Checked before the password is looked for, so a bad address is answered as RemoteUrlInvalid
  // even when no password is kept.
  if (!sharedFolderAddress(session.link.url)) return refuse(Fault::RemoteUrlInvalid);
  session.account.user = session.link.user;
  const SyncTiming timing = syncTiming();
  session.account.request = timing.request;
  session.account.transferRate = timing.transferRate;
  if (stall) session.account.stall = *stall;
  std::optional<std::string> password;
  // A lookup can succeed and still hold no password. That case, a missing store and a failing
  // store all go on to the environment variable; only the failing store is logged.
  if (const auto stored = platform::lookUpSecret(remoteSecretKey(workspace, session.link))) {
    password = *stored;
  } else if (stored.error().kind != platform::SecretFailure::NoStore) {
    logFailure(ctx, "读取密码失败", stored.error().error);
  }
  if (!password) {
    password = platform::environmentVariable(kRemotePasswordVariable);
    session.passwordFromEnvironment = password.has_value();
  }
  if (!password) return refuse(Fault::NoRemotePassword);
  session.account.password = std::move(*password);
  session.folder = openSharedFolder(session.link.url, session.account);
  return std::optional<RemoteSession>(std::move(session));
}

}  // namespace lumoset
