#include "service/targets.h"

#include <optional>
#include <utility>

#include "home/home_event.h"
#include "platform/directories.h"
#include "service/answers.h"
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
Result<WorkspaceTarget, Dto> resolved(Context ctx, std::string name, Presence presence) {
  Result<std::string> dataDir = GetDataDir();
  if (!dataDir) return fail(cannotAnswer(ctx, kDataDirUnusable, dataDir.error()));
  WorkspaceTarget target{std::move(name), std::move(dataDir).value(), {}};
  target.dir = *workspacePath(target.dataDir, target.name);
  if (presence == Presence::Required && !platform::isDirectory(target.dir)) return fail(failure(kWorkspaceMissing));
  return target;
}

}  // namespace

Result<WorkspaceTarget, Dto> workspaceTarget(Context ctx, std::string_view name, Presence presence) {
  if (!acceptedName(name, presence)) return fail(failure(kInvalidName));
  return resolved(ctx, std::string(name), presence);
}

Result<WorkspaceTarget, Dto> currentTarget(const HomeEvent& home, Presence presence) {
  std::optional<std::string> current = home.currentWorkspace();
  if (!current || (presence == Presence::Required && current->empty())) return fail(failure(kInvalidName));
  return resolved(home.ctx, std::move(*current), presence);
}

Result<InstanceTarget, Dto> instanceTarget(const HomeEvent& home, std::string_view name, Presence presence,
                                           Presence workspacePresence) {
  if (!acceptedName(name, presence)) return fail(failure(kInvalidName));
  Result<WorkspaceTarget, Dto> workspace = currentTarget(home, workspacePresence);
  if (!workspace) return fail(std::move(workspace).error());
  InstanceTarget target{std::move(workspace).value(), std::string(name), {}};
  // With no workspace chosen the directory below is the data directory, whose children are
  // workspaces: an instance that has to be there is none of them.
  if (presence == Presence::Required && target.workspace.name.empty()) return fail(failure(kInstanceMissing));
  target.profileDir = *childPath(target.workspace.dir, target.name);
  if (presence == Presence::Required && !platform::isDirectory(target.profileDir)) {
    return fail(failure(kInstanceMissing));
  }
  return target;
}

}  // namespace lumoset
