#pragma once
// Whether a profile was last written by a newer browser than the one about to open it, the one
// check every start of a browser goes through (instances/browser_start.h) and the page asks
// before it starts (CheckProfileVersion).
#include <optional>
#include <string>

#include "service/dto.h"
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

// The version that wrote the instance's profile (for a shared instance about to be brought
// down, the server's), and the workspace's browser's own, asked only when the profile records
// one (once per program path while the program runs).
ProfileVersions profileVersions(Session& home, const InstanceTarget& target, const WorkspaceConf& conf);

// The refusal of a start of a profile that a newer browser wrote: kNewerProfile with
// {"profileVersion","browserVersion"}; nullopt where the profile is not newer or a version
// cannot be read.
std::optional<Dto> refusedAsNewer(Session& home, const InstanceTarget& target, const WorkspaceConf& conf);

}  // namespace lumoset
