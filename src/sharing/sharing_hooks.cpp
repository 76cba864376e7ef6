#include "sharing/sharing_hooks.h"

#include "sharing/shared_instance.h"

namespace lumoset {

void addSharingHooks(InstanceHooks& hooks) {
  hooks.adding.emplace_back(sharedAdd);
  hooks.renaming.emplace_back(sharedRename);
  hooks.renamed.emplace_back(followSharedRename);
  hooks.deleting.emplace_back(sharedDelete);
  hooks.starting.emplace_back(sharedStart);
  hooks.incomingVersion.emplace_back(sharedProfileVersion);
  hooks.elsewhere.emplace_back(onServerOnly);
}

}  // namespace lumoset
