#pragma once
// A shared workspace's server as the remote steps use it: the folder remote.json names, and the
// account they go as, its password from the secret store or else from LUMOSET_REMOTE_PASSWORD
// (for commands, and where no secret store runs). The password goes only into the requests'
// Authorization header: never into a file, a log line, an argument or an answer.
#include <optional>
#include <string>

#include "base/result.h"
#include "instances/child_environment.h"
#include "platform/secret_store.h"
#include "service/dto.h"
#include "service/shell_context.h"
#include "service/targets.h"
#include "sharing/webdav/dav_client.h"
#include "store/remote_link.h"

namespace lumoset {

struct RemoteSession {
  RemoteLink link;
  remote::DavUrl folder;  // the workspace's folder, its path ending in '/'
  remote::DavAccount account;
  bool passwordFromEnvironment = false;  // the secret store had none: it came from the environment
  std::string dataDir;                   // whose id (store/machine_id.h) names this machine in a lease
};

// Where the workspace's password is kept: the data directory's absolute path, the workspace,
// the server's URL and the user.
platform::SecretKey remoteSecretKey(const WorkspaceTarget& workspace, const RemoteLink& link);

// The workspace's link; nullopt when it has none; kRemoteUnreadable (logged) when remote.json
// cannot be read.
Result<std::optional<RemoteLink>, Dto> remoteLinkOf(Context ctx, const WorkspaceTarget& workspace);

// The session of a linked workspace, nullopt when it is not linked; kNoRemotePassword when
// neither the secret store nor the environment has its password.
Result<std::optional<RemoteSession>, Dto> remoteSession(Context ctx, const WorkspaceTarget& workspace);

// The answer of a failed request: its kind as the user reads it, the request's text logged
// under msg (the text names the method and URL, never the password).
Dto remoteFailure(Context ctx, const char* msg, const remote::DavError& error);

}  // namespace lumoset
