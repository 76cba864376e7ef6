#pragma once
// Starting the browser of an instance with its launch settings, or handing a link to the
// browser that already runs for it.
#include <optional>
#include <string>

#include "browser/launch_command.h"
#include "service/dto.h"
#include "service/session.h"
#include "service/targets.h"

namespace lumoset {

struct StartRequest {
  // A link to open in place of the start pages.
  std::optional<std::string> url;
  // The profile's browser runs: the link is handed to it by a process started with the same
  // profile and the link alone.
  bool running = false;
  // The user was asked and wants it started even though a newer browser than the workspace's
  // last wrote its profile.
  bool force = false;
};

// Starts the browser for the instance (its profile directory is neither checked nor made:
// that is the browser's affair) and records the start; the answer of StartInstance. Every
// start of a browser for a profile goes through here: one whose profile a newer browser last
// wrote is refused with kNewerProfile unless the request says force (a link handed to the
// profile's running browser starts nothing that would rewrite it).
Dto startBrowser(Session& home, const InstanceTarget& target, const StartRequest& request);

// The answer of a start that gets no profile's arguments: kUnsupportedType, or
// kTypeDisagreesWithPath for a program of the other family than the type's.
Dto profileRefused(ProfileRefusal refusal);

}  // namespace lumoset
