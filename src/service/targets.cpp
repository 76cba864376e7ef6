#include "service/targets.h"

#include <optional>
#include <utility>

#include "platform/directories.h"
#include "service/answers.h"
#include "service/session.h"
#include "store/data_dir.h"
#include "store/names.h"

namespace lumoset {
namespace {

// A name that is looked up is any one path element, so that one made before the rule of new
// names can still be started, stopped, renamed and deleted; a new name follows that rule.
bool acceptedName(std::string_view name, Presence presence) {
  return presence == Presence::New ? isValidNewName(name) : isValidName(name);
}

// The workspace at the path made from its name, once the name has been checked.
Outcome<WorkspaceTarget> resolved(Context ctx, std::string name, Presence presence) {
  Result<std::string> dataDir = GetDataDir();
  if (!dataDir) return fail(cannotDo(ctx, Fault::DataDirUnusable, dataDir.error()));
  WorkspaceTarget target{std::move(name), std::move(dataDir).value(), {}};
  target.dir = *workspacePath(target.dataDir, target.name);
  if (presence == Presence::Required && !platform::isDirectory(target.dir)) return refuse(Fault::WorkspaceMissing);
  return target;
}

}  // namespace

Outcome<WorkspaceTarget> workspaceTarget(Context ctx, std::string_view name, Presence presence) {
  if (!acceptedName(name, presence)) return refuse(Fault::InvalidName);
  return resolved(ctx, std::string(name), presence);
}

Outcome<WorkspaceTarget> currentTarget(const Session& session, Presence presence) {
  std::optional<std::string> current = session.currentWorkspace();
  if (!current || (presence == Presence::Required && current->empty())) return refuse(Fault::InvalidName);
  return resolved(session.ctx, std::move(*current), presence);
}

Outcome<InstanceTarget> instanceTarget(const Session& session, std::string_view name, Presence presence,
                                       Presence workspacePresence) {
  if (!acceptedName(name, presence)) return refuse(Fault::InvalidName);
  Outcome<WorkspaceTarget> workspace = currentTarget(session, workspacePresence);
  if (!workspace) return fail(std::move(workspace).error());
  InstanceTarget target{std::move(workspace).value(), std::string(name), {}};
  // With no workspace chosen the directory below is the data directory, whose children are
  // workspaces: an instance that has to be there is none of them.
  if (presence == Presence::Required && target.workspace.name.empty()) return refuse(Fault::InstanceMissing);
  target.profileDir = *childPath(target.workspace.dir, target.name);
  if (presence == Presence::Required && !platform::isDirectory(target.profileDir)) {
    return refuse(Fault::InstanceMissing);
  }
  return target;
}

}  // namespace lumoset
