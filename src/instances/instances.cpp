#include "instances/instances.h"

#include <optional>
#include <utility>

#include "instances/browser_start.h"
#include "instances/hooks.h"
#include "instances/instance_records.h"
#include "platform/files.h"
#include "platform/private_files.h"
#include "service/answers.h"
#include "service/targets.h"
#include "store/data_dir.h"

namespace lumoset {
namespace {

Outcome<void> started(Session& session, const std::string& name, bool force) {
  const Outcome<InstanceTarget> target = instanceTarget(session, name, Presence::Unchecked);
  if (!target) return fail(target.error());
  StartRequest request;
  request.force = force;
  return startBrowser(session, *target, request);
}

}  // namespace

Outcome<std::vector<std::string>> listInstances(const Session& session) {
  const std::optional<std::string> current = session.currentWorkspace();
  if (!current) return refuse(Fault::InvalidName);
  Listing listing = GetInstanceDirs(*current);
  if (!listing) return fail(listingFailed(session.ctx, listing.error()));
  return std::move(listing).value();
}

Outcome<void> addInstance(Session& session, const std::string& name) {
  const Outcome<InstanceTarget> target = instanceTarget(session, name, Presence::New);
  if (!target) return fail(target.error());
  const std::string& path = target->profileDir;
  if (platform::exists(path)) return refuse(Fault::InstanceExists);
  if (Outcome<void> agreed = askAdding(session, *target); !agreed) return agreed;
  // A profile is its user's alone, as the browsers make their own.
  if (const Result<void> made = platform::makePrivateDirectory(path); !made) {
    return refuse(Fault::InstanceNotCreated, errorValue(made.error()));
  }
  if (!target->workspace.name.empty()) recordCreated(session.ctx, target->workspace.dir, name);
  return {};
}

Outcome<void> startInstance(Session& session, const std::string& name) { return started(session, name, false); }

Outcome<void> forceStartInstance(Session& session, const std::string& name) { return started(session, name, true); }

}  // namespace lumoset
