#pragma once
// What an operation acts on, resolved and checked once: a workspace (the current one or one
// named) or an instance of the current workspace, as directories in the data directory; or
// the failure that says why there is none.
#include <string>
#include <string_view>

#include "base/result.h"
#include "service/dto.h"
#include "service/failure.h"
#include "service/shell_context.h"

namespace lumoset {

struct Session;

// A workspace and its directory.
struct WorkspaceTarget {
  std::string name;  // empty for the current workspace when none is chosen
  std::string dataDir;
  std::string dir;  // the data directory itself when none is chosen
};

// An instance of the workspace the service acts on, and its profile directory.
struct InstanceTarget {
  WorkspaceTarget workspace;
  std::string name;
  std::string profileDir;
};

// Whether a target's directory has to be there. A current workspace that has to be there has
// to be chosen as well; where it need not, none chosen stands for the data directory itself.
enum class Presence {
  Unchecked,
  Required,  // answered kWorkspaceMissing or kInstanceMissing when it is not a directory
  // A name given to a directory about to be made: kInvalidName unless it is a valid new name
  // (isValidNewName); the directory is not checked (its maker refuses one that exists).
  New,
};

// The workspace of the given name. kInvalidName when the name is not valid; kDataDirUnusable
// (logged) when the data directory cannot be used.
Outcome<WorkspaceTarget> workspaceTarget(Context ctx, std::string_view name, Presence presence);

// The workspace the service acts on (Session::currentWorkspace), checked the same way.
Outcome<WorkspaceTarget> currentTarget(const Session& session, Presence presence);

// The named instance of the workspace the service acts on. kInvalidName when the name is not
// valid; kInstanceMissing for an instance that has to be there when no workspace is chosen;
// workspacePresence asks of that workspace what presence asks of currentTarget's.
Outcome<InstanceTarget> instanceTarget(const Session& session, std::string_view name, Presence presence,
                                       Presence workspacePresence = Presence::Unchecked);

}  // namespace lumoset
