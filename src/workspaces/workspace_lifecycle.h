#pragma once
// Renaming and deleting (to the trash, or for good) a workspace with all its instances, never
// while one of their browsers runs or another program holds one of their profiles. The other
// features follow through instances/hooks.h.
#include <string>

#include "service/failure.h"
#include "service/session.h"

namespace lumoset {

// Fault::InvalidName, Fault::WorkspaceMissing, Fault::WorkspaceExists, Fault::WorkspaceRunning,
// or the rename's failure; the current workspace's name follows.
Outcome<void> renameWorkspace(Session& session, const std::string& name, const std::string& newName);

// When it was the current workspace, the first that is left becomes current, or none.
Outcome<void> deleteWorkspace(Session& session, const std::string& name);
Outcome<void> purgeWorkspace(Session& session, const std::string& name);

}  // namespace lumoset
