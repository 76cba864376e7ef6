// The page's operations of shared workspaces (home_event.h), each answering what the sharing
// feature's function of its name answers.
#include <nlohmann/json.hpp>

#include "home/home_event.h"
#include "sharing/remote_settings.h"
#include "sharing/remote_status.h"

namespace lumoset {

Dto HomeEvent::SaveWorkspaceRemote(WorkspaceRemote remote) { return answerOf(saveWorkspaceRemote(*this, remote)); }
Dto HomeEvent::LoadWorkspaceRemote() { return answerOf(loadWorkspaceRemote(*this)); }
Dto HomeEvent::TestWorkspaceRemote() { return answerOf(testWorkspaceRemote(*this)); }
Dto HomeEvent::ListInstanceHolders() { return answerOf(listInstanceHolders(*this)); }
Dto HomeEvent::ListInstanceSync() { return answerOf(listInstanceSync(*this)); }

}  // namespace lumoset
