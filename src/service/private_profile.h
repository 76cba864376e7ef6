#pragma once
// Profiles are their user's alone. One made before they were (a directory 0755, the Firefox
// cookies 0644 inside) is closed to other users when Lumoset next uses it: when it starts,
// is exported, copied or uploaded. A profile made now is closed from the start (AddInstance,
// an import, a copy and a download all make it 0700).
#include <string>

#include "service/shell_context.h"

namespace lumoset {

// Closes the instance directory to other users (platform::closeToOthers). A directory that is
// not there is nothing to close; one that cannot be closed is logged and the work goes on.
void closeProfile(Context ctx, const std::string& profileDir);

}  // namespace lumoset
