#include "sharing/remote_account.h"

#include <utility>

#include "platform/environment.h"
#include "service/answers.h"
#include "sharing/sync_timing.h"

namespace lumoset {

platform::SecretKey remoteSecretKey(const WorkspaceTarget& workspace, const RemoteLink& link) {
  return platform::SecretKey{workspace.dataDir, workspace.name, link.url, link.user};
}

Result<std::optional<RemoteLink>, Dto> remoteLinkOf(Context ctx, const WorkspaceTarget& workspace) {
  if (workspace.name.empty()) return std::optional<RemoteLink>{};
  Result<std::optional<RemoteLink>> link = readRemoteLink(workspace.dir);
  if (!link) return fail(cannotAnswer(ctx, kRemoteUnreadable, link.error(), Reason::InMessage));
  return std::move(link).value();
}

Result<std::optional<RemoteSession>, Dto> remoteSession(Context ctx, const WorkspaceTarget& workspace) {
  Result<std::optional<RemoteLink>, Dto> link = remoteLinkOf(ctx, workspace);
  if (!link) return fail(std::move(link).error());
  if (!*link) return std::optional<RemoteSession>{};
  RemoteSession session;
  session.link = std::move(**link);
  session.dataDir = workspace.dataDir;
  const auto url = remote::parseDavUrl(session.link.url);
  if (!url) return fail(failure(kRemoteUrlInvalid));
  session.folder = *url;
  if (!session.folder.path.ends_with('/')) session.folder.path += '/';
  session.account.user = session.link.user;
  const SyncTiming timing = syncTiming();
  session.account.totalTimeout = timing.request;
  session.account.minTransferRate = timing.transferRate;
  std::optional<std::string> password;
  if (const auto stored = platform::lookUpSecret(remoteSecretKey(workspace, session.link))) {
    password = *stored;
  } else if (stored.error().kind != platform::SecretFailure::NoStore) {
    logFailure(ctx, "读取密码失败", stored.error().error);
  }
  if (!password) {
    password = platform::environmentVariable(kRemotePasswordVariable);
    session.passwordFromEnvironment = password.has_value();
  }
  if (!password) return fail(failure(kNoRemotePassword));
  session.account.password = std::move(*password);
  return std::optional<RemoteSession>(std::move(session));
}

Dto remoteFailure(Context ctx, const char* msg, const remote::DavError& error) {
  using remote::DavFailure;
  logFailure(ctx, msg, error.error);
  switch (error.kind) {
    case DavFailure::BadUrl: return failure(kRemoteUrlInvalid);
    case DavFailure::HostUnknown: return failure(std::string(kRemoteUnreachable) + "（找不到服务器）");
    case DavFailure::Refused: return failure(std::string(kRemoteUnreachable) + "（连接被拒绝）");
    case DavFailure::Tls: return failure(std::string(kRemoteUnreachable) + "（证书或加密连接失败）");
    case DavFailure::TimedOut: return failure(std::string(kRemoteUnreachable) + "（超时）");
    case DavFailure::CutShort: return failure(std::string(kRemoteUnreachable) + "（连接中断）");
    case DavFailure::CredentialsRefused: return failure(kRemoteCredentialsRefused);
    case DavFailure::Missing: return failure(kRemoteFolderMissing);
    case DavFailure::Cancelled: return failure(kCancelled);
    case DavFailure::BadAnswer: return failure(std::string(msg) + "（服务器的回答无法读取）");
    case DavFailure::TooLarge: return failure(std::string(msg) + "（" + kRemoteTooLarge + "）");
    case DavFailure::LocalFile: return failure(std::string(msg) + "（" + kLocalFileFailed + "）");
    default: break;
  }
  return failure(std::string(msg) + "（HTTP " + std::to_string(error.status) + "）");
}

}  // namespace lumoset
