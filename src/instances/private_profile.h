#pragma once
// Profiles are their user's alone. One made before they were (a directory 0755, the Firefox
// cookies 0644 inside) is closed to other users when Lumoset next uses it: when it starts,
// is exported, copied or uploaded. A profile made now is closed from the start (AddInstance,
// an import, a copy and a download all make it 0700). The temporaries beside the instances
// are as private, and what a killed run left of them is removed by the next.
#include <string>

#include "service/shell_context.h"

namespace lumoset {

// Closes the instance directory to other users (platform::closeToOthers). A directory that is
// not there is nothing to close; one that cannot be closed is logged and the work goes on.
void closeProfile(Context ctx, const std::string& profileDir);

// Removes what runs killed on their way left beside a workspace's instances under partial names
// (store/names.h): an import's or a copy's directory, a copy's, an upload's or a download's
// archive, and the archive writer's temporaries of them, each once the process that made it
// no longer runs (platform::removeAbandoned). Every import, copy, download and upload does this
// before it starts.
void removeAbandonedTemporaries(const std::string& workspaceDir);

}  // namespace lumoset
