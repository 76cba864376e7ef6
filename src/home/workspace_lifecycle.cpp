// The page's renaming and deleting of workspaces, each the workspaces' own
// (workspaces/workspace_lifecycle.h) made into its answer.
#include "workspaces/workspace_lifecycle.h"
#include "home/home_event.h"

namespace lumoset {

Dto HomeEvent::RenameWorkspace(std::string name, std::string newName) {
  return answerOf(renameWorkspace(*this, name, newName));
}
Dto HomeEvent::DeleteWorkspace(std::string name) { return answerOf(deleteWorkspace(*this, name)); }
Dto HomeEvent::PurgeWorkspace(std::string name) { return answerOf(purgeWorkspace(*this, name)); }

}  // namespace lumoset
