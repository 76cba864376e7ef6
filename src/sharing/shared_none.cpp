// Shared workspaces where the build has no client of a sharing server yet (Windows): their
// operations answer SharedUnavailable. A workspace linked on another system refuses the steps
// that would need the server.
#include <optional>

#include "sharing/remote_settings.h"
#include "sharing/remote_status.h"
#include "sharing/shared_instance.h"
#include "store/remote_link.h"

namespace lumoset {
namespace {

Outcome<void> refusedWhenLinked(const InstanceTarget& target) {
  if (target.workspace.name.empty()) return {};
  const Result<std::optional<RemoteLink>> link = readRemoteLink(target.workspace.dir);
  if (link && !*link) return {};
  return refuse(Fault::SharedUnavailable);
}

}  // namespace

Outcome<InstanceHooks::AfterLaunch> sharedStart(Session&, const InstanceTarget& target) {
  if (Outcome<void> refused = refusedWhenLinked(target); !refused) return fail(std::move(refused).error());
  return InstanceHooks::AfterLaunch([](int) {});
}
bool onServerOnly(Session&, const InstanceTarget&) { return false; }
std::optional<std::string> sharedProfileVersion(Session&, const InstanceTarget&) { return std::nullopt; }
Outcome<void> sharedAdd(Session&, const InstanceTarget& target) { return refusedWhenLinked(target); }
Outcome<void> sharedRename(Session&, const InstanceTarget& target, const std::string&) {
  return refusedWhenLinked(target);
}
void followSharedRename(Session&, const InstanceTarget&, const std::string&) {}
Outcome<void> sharedDelete(Session&, const InstanceTarget& target) { return refusedWhenLinked(target); }
int superviseSharedInstance(Session&, const std::string&, int) { return 1; }

Outcome<void> saveWorkspaceRemote(Session&, const WorkspaceRemote&) { return refuse(Fault::SharedUnavailable); }
Outcome<RemoteShown> loadWorkspaceRemote(Session&) { return refuse(Fault::SharedUnavailable); }
Outcome<void> testWorkspaceRemote(Session&) { return refuse(Fault::SharedUnavailable); }
Outcome<InstanceHolders> listInstanceHolders(Session&) { return refuse(Fault::SharedUnavailable); }
Outcome<InstanceSyncRows> listInstanceSync(Session&) { return refuse(Fault::SharedUnavailable); }

}  // namespace lumoset
