#pragma once
// The workspaces of the data directory: listing them, making one (its directory and its
// record, workspace.json, naming the desktop's default browser), which one is current
// (conf.json's lastWorkspace) and the current one's record. Renaming and deleting one are
// workspace_lifecycle.cpp's.
#include <string>
#include <vector>

#include "service/failure.h"
#include "service/session.h"
#include "store/conf.h"

namespace lumoset {

// ListWorkspace: the workspaces' names, in the data directory's listing order; failures as
// listingFailed answers them.
Outcome<std::vector<std::string>> listWorkspaces(const Session& session);

// AddWorkspace: the workspace's directory and its record, with the desktop's default browser
// (defaultBrowserPath) and its type where one is found, empty where none is. kInvalidName
// before anything else for a name that is not a valid new one; kWorkspaceExists where
// something has the name already; kWorkspaceNotCreated with the error value when the
// directory cannot be made; kSaveFailed (logged) when the record cannot be written, the
// directory then taken back.
Outcome<void> addWorkspace(Session& session, const std::string& name);

// GetCurrWorkspace: conf.json's lastWorkspace as it is, "" when none is chosen. A session's
// workspace (a command's --workspace) does not change it.
std::string currentWorkspaceName();

// SetCurrentWorkspace: makes the named workspace the current one, the empty name none;
// kInvalidName for any other name that is not valid. A save of conf.json that fails is
// logged, the change kept for this run (store/conf.h).
Outcome<void> setCurrentWorkspace(Session& session, std::string name);

// LoadCurrWorkspaceConf: the record of the workspace the session acts on; its failures as
// targets.h answers them, kRecordUnreadable (logged) for a record that cannot be read.
Outcome<WorkspaceConf> loadWorkspaceConf(const Session& session);

}  // namespace lumoset
