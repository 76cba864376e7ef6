#pragma once
// The instances of the workspace the session acts on: listing them, adding one, and starting
// one (ListInstance, AddInstance, StartInstance, ForceStartInstance).
#include <string>
#include <vector>

#include "service/failure.h"
#include "service/session.h"

namespace lumoset {

// The instances' names in listing order; Fault::InvalidName when the current workspace's name
// is not one, or as the listing fails.
Outcome<std::vector<std::string>> listInstances(const Session& session);

// Makes the instance's profile directory, closed to other users, once the parts that take part
// in adding agree (instances/hooks.h), and records its creation: Fault::InstanceExists for a
// directory that is there, Fault::InstanceNotCreated when it cannot be made.
Outcome<void> addInstance(Session& session, const std::string& name);

// Starts the instance's browser (instances/browser_start.h). The forced start starts also a
// profile that a newer browser than the workspace's last wrote, which the other refuses with
// Fault::NewerProfile: for the callers that asked the user.
Outcome<void> startInstance(Session& session, const std::string& name);
Outcome<void> forceStartInstance(Session& session, const std::string& name);

}  // namespace lumoset
