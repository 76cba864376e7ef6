#pragma once
// A workspace linked to a shared folder (remote.json beside workspace.json): the link saved
// with its password in the secret store, read back without the password, and tried.
#include <optional>

#include "service/failure.h"
#include "service/session.h"
#include "sharing/shared_views.h"
#include "store/remote_link.h"

namespace lumoset {

// Checks the url (RemoteUrlInvalid) and the user (RemoteUserMissing), saves both in the current
// workspace's remote.json and the password in the secret store (NoSecretStore where none runs:
// the link is saved all the same). An empty password keeps the stored one only for the same
// address and user (RemotePasswordDropped when a changed one dropped it); an empty url unlinks
// the workspace and removes its password.
Outcome<void> saveWorkspaceRemote(Session& session, const WorkspaceRemote& given);
// The current workspace's link, and whether a password is kept for it.
Outcome<RemoteShown> loadWorkspaceRemote(Session& session);
// Whether the current workspace's folder is there and takes leases: RemoteNotLinked,
// NoRemotePassword, the failure of the step that failed (RemoteUnreachable, RemoteNoLocking, ...).
Outcome<void> testWorkspaceRemote(Session& session);

}  // namespace lumoset
