#pragma once
// What an instance starts with, as the 修改 dialog shows it (GetInstanceCommand): the program and
// the whole argument vector, planned by the same function a start plans its launch with
// (browser/launch_plan.h), from the settings as saved.
#include <string>
#include <vector>

#include "service/failure.h"
#include "service/session.h"

namespace lumoset {

// [program, argument...], a link not counted. A start that would be refused for its settings
// or its workspace's browser answers the same refusal.
Outcome<std::vector<std::string>> instanceCommand(Session& session, const std::string& name);

}  // namespace lumoset
