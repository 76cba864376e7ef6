// The page's aggregate made with every feature's part in the instances' life
// (instances/hooks.h), added in the order each list calls them: the shared workspace's server
// first (it may refuse a change, which then leaves everything as it was), then the launchers',
// then the link rules'.
#include <memory>

#include "home/home_event.h"
#include "instances/hooks.h"
#include "launchers/launcher_hooks.h"
#include "links/link_hooks.h"
#include "sharing/sharing_hooks.h"

namespace lumoset {
namespace {

std::shared_ptr<const InstanceHooks> homeHooks() {
  auto hooks = std::make_shared<InstanceHooks>();
  addSharingHooks(*hooks);
  addLauncherHooks(*hooks);
  addLinkHooks(*hooks);
  return hooks;
}

}  // namespace

HomeEvent::HomeEvent() { hooks = homeHooks(); }

}  // namespace lumoset
