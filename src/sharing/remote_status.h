#pragma once
// What the instance table shows of a shared workspace: which instances another machine holds,
// and each instance's versions here and on the server. Both answer none for a workspace that is
// not linked.
#include "service/failure.h"
#include "service/session.h"
#include "sharing/shared_views.h"

namespace lumoset {

// From one listing of the workspace's folder on the server.
Outcome<InstanceHolders> listInstanceHolders(Session& session);
// Each instance here or on the server, by name; an instance whose record there cannot be read
// is marked damaged, the others listed as ever.
Outcome<InstanceSyncRows> listInstanceSync(Session& session);

}  // namespace lumoset
