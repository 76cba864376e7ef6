// Shared workspaces where the build has no WebDAV client yet (Windows): their operations answer
// kSharedUnavailable.
// A workspace linked on another system refuses the steps that would need the server.
#include "home/home_event.h"
#include "service/answers.h"
#include "sharing/shared_instance.h"
#include "store/remote_link.h"

namespace lumoset {
namespace {

std::optional<Dto> refusedWhenLinked(const InstanceTarget& target) {
  if (target.workspace.name.empty()) return std::nullopt;
  const Result<std::optional<RemoteLink>> link = readRemoteLink(target.workspace.dir);
  if (link && !*link) return std::nullopt;
  return failure(kSharedUnavailable);
}

}  // namespace

Result<SharedStart, Dto> prepareSharedStart(Session&, const InstanceTarget& target) {
  if (std::optional<Dto> refused = refusedWhenLinked(target)) return fail(std::move(*refused));
  return SharedStart{};
}
bool onServerOnly(Context, const InstanceTarget&) { return false; }
void finishSharedStart(Session&, const InstanceTarget&, const SharedStart&, int) {}
std::optional<std::string> sharedProfileVersion(Session&, const InstanceTarget&) { return std::nullopt; }
std::optional<Dto> sharedAdd(Session&, const InstanceTarget& target) { return refusedWhenLinked(target); }
std::optional<Dto> sharedRename(Session&, const InstanceTarget& target, const std::string&) {
  return refusedWhenLinked(target);
}
void followSharedRename(Session&, const InstanceTarget&, const std::string&) {}
std::optional<Dto> sharedDelete(Session&, const InstanceTarget& target) { return refusedWhenLinked(target); }
int superviseSharedInstance(Session&, const std::string&, int) { return 1; }

Dto HomeEvent::SaveWorkspaceRemote(WorkspaceRemote) { return failure(kSharedUnavailable); }
Dto HomeEvent::LoadWorkspaceRemote() { return failure(kSharedUnavailable); }
Dto HomeEvent::TestWorkspaceRemote() { return failure(kSharedUnavailable); }
Dto HomeEvent::ListInstanceHolders() { return failure(kSharedUnavailable); }
Dto HomeEvent::ListInstanceSync() { return failure(kSharedUnavailable); }

}  // namespace lumoset
