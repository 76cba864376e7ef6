// Shared workspaces where the build has no WebDAV client yet (Windows): their operations answer
// kSharedUnavailable.
#include "service/answers.h"
#include "service/home_event.h"

namespace lumoset {

Dto HomeEvent::SaveWorkspaceRemote(WorkspaceRemote) { return failure(kSharedUnavailable); }
Dto HomeEvent::LoadWorkspaceRemote() { return failure(kSharedUnavailable); }
Dto HomeEvent::TestWorkspaceRemote() { return failure(kSharedUnavailable); }
Dto HomeEvent::ListInstanceHolders() { return failure(kSharedUnavailable); }
Dto HomeEvent::ListInstanceSync() { return failure(kSharedUnavailable); }

}  // namespace lumoset
