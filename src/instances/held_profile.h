#pragma once
// The one refusal of a change to an instance's profile while a process holds it: its browser
// runs ("实例正在运行，请先停止"), or another program holds its lock (occupiedText, naming that
// process). Stopping, restarting, deleting, renaming and exporting all take it, so that a
// process that is not the instance's browser is never signalled and its profile never moved
// from under it.
#include <optional>

#include "browser/browser_state.h"
#include "service/dto.h"

namespace lumoset {

// The answer refusing the change, or nullopt when nothing holds the profile.
std::optional<Dto> refusedWhileHeld(const BrowserState& state);

// The answer refusing to stop an occupied profile, or nullopt when it is not occupied.
std::optional<Dto> refusedWhileOccupied(const BrowserState& state);

}  // namespace lumoset
