#include "instances/held_profile.h"

#include "service/answers.h"

namespace lumoset {

std::optional<Dto> refusedWhileOccupied(const BrowserState& state) {
  if (!state.occupied()) return std::nullopt;
  return failure(occupiedText(*state.heldBy));
}

std::optional<Dto> refusedWhileHeld(const BrowserState& state) {
  if (state.running) return failure(kStillRunning);
  return refusedWhileOccupied(state);
}

}  // namespace lumoset
