#pragma once
// Whether a profile was last written by a newer browser than the one about to open it, the one
// check every start of a browser goes through (instances/browser_start.h) and the page asks
// before it starts (CheckProfileVersion).
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "service/failure.h"
#include "service/session.h"
#include "service/targets.h"
#include "store/conf.h"

namespace lumoset {

// The two versions as the profile and the browser tell them.
struct ProfileVersions {
  std::optional<std::string> profile;
  std::optional<std::string> browser;

  bool newer() const;
};

// {"profileVersion","browserVersion","newer"}, a version null where it cannot be read.
void to_json(nlohmann::ordered_json& out, const ProfileVersions& versions);

// The version that wrote the instance's profile (for an instance about to be brought in from
// elsewhere, the incoming one: instances/hooks.h), and the workspace's browser's own, asked
// only when the profile records one (once per program path while the program runs).
ProfileVersions profileVersions(Session& session, const InstanceTarget& target, const WorkspaceConf& conf);

// The refusal of a start of a profile that a newer browser wrote: Fault::NewerProfile with
// {"profileVersion","browserVersion"}; nullopt where the profile is not newer or a version
// cannot be read.
std::optional<Failure> refusedAsNewer(Session& session, const InstanceTarget& target, const WorkspaceConf& conf);

// The versions a refusal of refusedAsNewer names (for the question its caller asks); nullopt for
// any other failure.
std::optional<ProfileVersions> newerVersionsOf(const Failure& failure);

// CheckProfileVersion: the versions of the named instance of the workspace the session acts on.
Outcome<ProfileVersions> checkProfileVersion(Session& session, const std::string& name);

}  // namespace lumoset
