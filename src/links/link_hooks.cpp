/*
 * Appends callbacks that hand each rename or removal to its edit of the stored link rules, which
 * logs a failure rather than returning it.
 */
#include "links/link_hooks.h"

#include <string>

#include "links/link_rules.h"

namespace lumoset {

void addLinkHooks(InstanceHooks& hooks) {
  // `renamed` must still carry the old name, since the rules to change are matched by it.
  hooks.renamed.emplace_back([](Session& session, const InstanceTarget& renamed, const std::string& newName) {
    renameInstanceRules(session.ctx, renamed, newName);
  });
  hooks.deleted.emplace_back(
      [](Session& session, const InstanceTarget& removed) { dropInstanceRules(session.ctx, removed); });
  hooks.workspaceRenamed.emplace_back([](Session& session, const WorkspaceTarget& renamed, const std::string& newName) {
    renameWorkspaceRules(session.ctx, renamed, newName);
  });
  // Matches by workspace name alone, so one edit drops its instances' rules together.
  hooks.workspaceDeleted.emplace_back(
      [](Session& session, const WorkspaceTarget& removed) { dropWorkspaceRules(session.ctx, removed); });
}

}  // namespace lumoset
