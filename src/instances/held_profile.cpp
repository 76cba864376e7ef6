/*
 * Turns a probed browser state into a refusal; running is tested before occupied, so a state that
 * is both answers Fault::StillRunning.
 */
#include "instances/held_profile.h"

#include <utility>

#include "service/answers.h"

namespace lumoset {

std::optional<Failure> occupiedRefusal(const BrowserState& state) {
  if (!state.occupied()) return std::nullopt;
  return refuseSaying(Fault::Occupied, occupiedText(*state.heldBy)).error;
}

std::optional<Failure> heldRefusal(const BrowserState& state) {
  if (state.running) return refuse(Fault::StillRunning).error;
  return occupiedRefusal(state);
}

}  // namespace lumoset
