#include "launchers/launcher_hooks.h"

#include <string>

#include "launchers/launchers.h"

namespace lumoset {

void addLauncherHooks(InstanceHooks& hooks) {
  hooks.renamed.emplace_back([](Session& session, const InstanceTarget& renamed, const std::string& newName) {
    renameInstanceLauncher(session.ctx, renamed, newName);
  });
  hooks.deleted.emplace_back(
      [](Session& session, const InstanceTarget& removed) { dropInstanceLauncher(session.ctx, removed); });
  hooks.workspaceRenamed.emplace_back([](Session& session, const WorkspaceTarget& renamed, const std::string& newName) {
    renameWorkspaceLaunchers(session.ctx, renamed, newName);
  });
  hooks.workspaceDeleted.emplace_back(
      [](Session& session, const WorkspaceTarget& removed) { dropWorkspaceLaunchers(session.ctx, removed); });
}

}  // namespace lumoset
