#pragma once
// The shared workspace's part at each point of an instance's life (instances/hooks.h), called by
// those points directly until the shared workspace adds its parts to the hooks itself: each in
// the shape of its hook, doing what sharing/shared_instance.h does there. A workspace that is
// not linked agrees to everything and holds nothing.
#include <optional>
#include <string>

#include "instances/hooks.h"
#include "service/failure.h"
#include "service/session.h"
#include "service/targets.h"

namespace lumoset {

Outcome<void> sharedAdding(Session& session, const InstanceTarget& target);
Outcome<void> sharedRenaming(Session& session, const InstanceTarget& target, const std::string& newName);
void sharedRenamed(Session& session, const InstanceTarget& target, const std::string& newName);
Outcome<void> sharedDeleting(Session& session, const InstanceTarget& target);
Outcome<InstanceHooks::AfterLaunch> sharedStarting(Session& session, const InstanceTarget& target);
std::optional<std::string> sharedIncomingVersion(Session& session, const InstanceTarget& target);
bool sharedElsewhere(Session& session, const InstanceTarget& target);

}  // namespace lumoset
