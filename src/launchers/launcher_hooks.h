#pragma once
// The launchers' part in the instances' life (instances/hooks.h): an instance's launcher follows
// its instance's new name and goes with it, and the launchers of a workspace's instances follow
// the workspace.
#include "instances/hooks.h"

namespace lumoset {

void addLauncherHooks(InstanceHooks& hooks);

}  // namespace lumoset
