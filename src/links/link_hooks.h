#pragma once
// The link rules' part in the instances' life (instances/hooks.h): the rules that name an
// instance follow its new name and go with it, and those of a workspace's instances follow the
// workspace.
#include "instances/hooks.h"

namespace lumoset {

void addLinkHooks(InstanceHooks& hooks);

}  // namespace lumoset
