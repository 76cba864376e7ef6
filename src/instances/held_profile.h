#pragma once
// The one refusal of a change to an instance's profile while a process holds it: its browser
// runs ("实例正在运行，请先停止"), or another program holds its lock (occupiedText, naming that
// process). Stopping, restarting, deleting, renaming and exporting all take it, so that a
// process that is not the instance's browser is never signalled and its profile never moved
// from under it.
#include <optional>

#include "browser/browser_state.h"
#include "service/dto.h"
#include "service/failure.h"

namespace lumoset {

// The failure refusing the change (Fault::StillRunning or Fault::Occupied), or nullopt when
// nothing holds the profile.
std::optional<Failure> heldRefusal(const BrowserState& state);

// The failure refusing to stop an occupied profile (Fault::Occupied), or nullopt when it is not
// occupied.
std::optional<Failure> occupiedRefusal(const BrowserState& state);

}  // namespace lumoset
