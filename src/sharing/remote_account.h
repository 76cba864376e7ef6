#pragma once
// A shared workspace's server as the remote steps use it: the folder remote.json names, and the
// account they go as, its password from the secret store or else from LUMOSET_REMOTE_PASSWORD
// (for commands, and where no secret store runs). The password goes only to the server the
// folder is on: never into a file, a log line, an argument or an answer.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/secret_store.h"
#include "service/failure.h"
#include "service/shell_context.h"
#include "service/targets.h"
#include "sharing/shared_folder.h"
#include "store/remote_link.h"

namespace lumoset {

struct RemoteSession {
  RemoteLink link;
  std::unique_ptr<SharedFolder> folder;  // the workspace's folder, going as account
  FolderAccount account;
  bool passwordFromEnvironment = false;  // the secret store had none: it came from the environment
  std::string dataDir;                   // whose id (store/machine_id.h) names this machine in a lease
};

// Where the workspace's password is kept: the data directory's absolute path, the workspace,
// the server's URL and the user.
platform::SecretKey remoteSecretKey(const WorkspaceTarget& workspace, const RemoteLink& link);

// The workspace's link; nullopt when it has none; RemoteUnreadable (logged) when remote.json
// cannot be read.
Outcome<std::optional<RemoteLink>> remoteLinkOf(Context ctx, const WorkspaceTarget& workspace);

// The session of a linked workspace, nullopt when it is not linked; RemoteUrlInvalid for an
// address no kind of server takes; NoRemotePassword when neither the secret store nor the
// environment has its password. Its transfers that move no byte for stall fail (none: the
// account's own time).
Outcome<std::optional<RemoteSession>> remoteSession(Context ctx, const WorkspaceTarget& workspace,
                                                    std::optional<std::chrono::seconds> stall = std::nullopt);

}  // namespace lumoset
