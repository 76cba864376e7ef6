#pragma once
// How a shared workspace takes part in its instances' life (sharing/shared_instance.h): its
// server asked before an instance is added, renamed or deleted, a start's lease and download,
// the version a start would bring in, and the instances only the server has yet.
#include "instances/hooks.h"

namespace lumoset {

void addSharingHooks(InstanceHooks& hooks);

}  // namespace lumoset
