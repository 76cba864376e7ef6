#pragma once
// The instances' lifecycle: stopping and restarting an instance's browser, deleting (to the
// trash, or for good) and renaming an instance, never while a process holds its profile
// (instances/held_profile.h). The other features follow through instances/hooks.h.
#include <string>

#include "service/failure.h"
#include "service/session.h"

namespace lumoset {

// Fault::NotRunning when its browser does not run; Fault::StopFailed when it cannot be ended.
Outcome<void> stopInstance(Session& session, const std::string& name);

// Stops a running browser and starts it again, or starts a stopped one. What would refuse the
// start refuses the restart before the browser is stopped. The forced restart starts also a
// profile that a newer browser wrote (instances/instances.h).
Outcome<void> restartInstance(Session& session, const std::string& name);
Outcome<void> forceRestartInstance(Session& session, const std::string& name);

// The profile to the trash (Fault::NoTrash where none can take it), or removed for good, with
// its launch settings and its records.
Outcome<void> deleteInstance(Session& session, const std::string& name);
Outcome<void> purgeInstance(Session& session, const std::string& name);

// The profile under its new name, with its launch settings and its records: Fault::InvalidName,
// Fault::InstanceExists, Fault::RenameFailed, or Fault::SettingsNotSaved with the profile back.
Outcome<void> renameInstance(Session& session, const std::string& name, const std::string& newName);

}  // namespace lumoset
