#pragma once
// The instances' launchers on the desktop (desktop entries in $XDG_DATA_HOME/applications;
// on Windows, shortcuts in the Start menu's Programs folder): the one CreateInstanceShortcut
// writes, and how each follows its instance when the instance or its workspace is renamed or
// removed. A follow-up runs once its operation has done its work; a
// launcher it cannot mend is logged, and the operation answers as it would without it.
#include <string>

#include "service/failure.h"
#include "service/session.h"
#include "service/shell_context.h"
#include "service/targets.h"

namespace lumoset {

// CreateInstanceShortcut: writes the instance's launcher (a second call writes it anew) and
// answers its path. kInstanceMissing for an instance that is not there, kInvalidName for names
// no entry can hold, kShortcutFailed (logged) when it cannot be written.
Outcome<std::string> createInstanceShortcut(Session& session, const std::string& name);

// After the instance was removed: its launcher goes.
void dropInstanceLauncher(Context ctx, const InstanceTarget& removed);

// After the instance was renamed to newName: its launcher, where it has one, starts it by the
// new name.
void renameInstanceLauncher(Context ctx, const InstanceTarget& renamed, const std::string& newName);

// After the workspace was renamed to newName: the launchers of its instances start them there.
void renameWorkspaceLaunchers(Context ctx, const WorkspaceTarget& renamed, const std::string& newName);

// After the workspace was removed: the launchers of its instances go.
void dropWorkspaceLaunchers(Context ctx, const WorkspaceTarget& removed);

}  // namespace lumoset
