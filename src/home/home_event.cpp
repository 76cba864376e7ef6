#include "home/home_event.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bracket_list.h"
#include "browser/automation.h"
#include "browser/browser_type.h"
#include "instances/browser_start.h"
#include "instances/instance_records.h"
#include "instances/start_settings.h"
#include "platform/directories.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/launch.h"
#include "platform/paths.h"
#include "platform/private_files.h"
#include "service/answers.h"
#include "service/targets.h"
#include "sharing/shared_instance.h"
#include "store/conf.h"
#include "store/data_dir.h"
#include "store/names.h"

namespace lumoset {

// ---- instances ----

Dto HomeEvent::ListInstance() {
  const std::optional<std::string> current = currentWorkspace();
  if (!current) return failure(kInvalidName);
  Listing listing = GetInstanceDirs(*current);
  if (!listing) return listingFailure(ctx, listing.error());
  return success(std::move(listing).value());
}

Dto HomeEvent::AddInstance(std::string name) {
  const Outcome<InstanceTarget> target = instanceTarget(*this, name, Presence::New);
  if (!target) return answerOf(target.error());
  const std::string& path = target->profileDir;
  if (platform::exists(path)) return failure(kInstanceExists);
  if (Outcome<void> refused = sharedAdd(*this, *target); !refused) return answerOf(std::move(refused).error());
  // A profile is its user's alone, as the browsers make their own.
  if (const Result<void> made = platform::makePrivateDirectory(path); !made) {
    return failure(kInstanceNotCreated, errorValue(made.error()));
  }
  if (!target->workspace.name.empty()) recordCreated(ctx, target->workspace.dir, name);
  return success();
}

namespace {

Dto startInstance(HomeEvent& home, const std::string& name, bool force) {
  const Outcome<InstanceTarget> target = instanceTarget(home, name, Presence::Unchecked);
  if (!target) return answerOf(target.error());
  StartRequest request;
  request.force = force;
  return startBrowser(home, *target, request);
}

}  // namespace

Dto HomeEvent::StartInstance(std::string name) { return startInstance(*this, name, false); }

Dto HomeEvent::ForceStartInstance(std::string name) { return startInstance(*this, name, true); }

}  // namespace lumoset
