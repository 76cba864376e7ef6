#pragma once
// Starting the browser of an instance with its launch settings, or handing a link to the
// browser that already runs for it. The one path every start of a browser for a profile takes:
// the store read (the workspace's browser, the instance's settings), the launch planned once
// (browser/launch_plan.h), the profile made ready as the plan says, the browser launched
// through the platform, and the start recorded.
#include <optional>
#include <string>

#include "browser/launch_command.h"
#include "service/failure.h"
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
// that is the browser's affair) and records the start. Refused, in this order, for the
// workspace's record (unreadable, no browser, no such program), a profile that a newer browser
// last wrote (Fault::NewerProfile unless the request says force; a link handed to the
// profile's running browser starts nothing that would rewrite it), a program that gets no
// profile (profileRefused), a part of the start that refuses it (instances/hooks.h), the
// instance's settings, the profile's files, and the launch.
Outcome<void> startBrowser(Session& session, const InstanceTarget& target, const StartRequest& request);

// The failure of a start that gets no profile's arguments: Fault::UnsupportedType, or
// Fault::TypeDisagreesWithPath for a program of the other family than the type's.
Failure profileRefused(ProfileRefusal refusal);

}  // namespace lumoset
