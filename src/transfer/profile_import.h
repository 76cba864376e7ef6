#pragma once
// Importing from the browsers on this machine: the profiles found for this user, and an
// instance made of one of them by a copy that never changes the source. The operations of the
// page's ListImportableProfiles and ImportProfile (home/home_event.h tells what each answers).
#include <string>
#include <vector>

#include "browser/importable_profiles.h"
#include "service/failure.h"
#include "transfer/transfer_progress.h"

namespace lumoset {

struct Session;

// The profiles found, in findImportableProfiles's order; written null when there are none, as
// the other listings are.
struct FoundProfiles {
  std::vector<ImportableProfile> profiles;
};

template <class Json>
void to_json(Json& out, const FoundProfiles& found) {
  if (found.profiles.empty()) {
    out = nullptr;
  } else {
    out = found.profiles;
  }
}

// The profiles of the browsers installed for this user, each with the bytes a copy holds
// (ProfilesUnlisted where the user's folders cannot be told).
Outcome<FoundProfiles> listImportableProfiles(const Session& session);

// A new instance of the workspace made of the profile at path, one the search finds
// (NotImportable for any other), of the workspace's browser type (ProfileTypeDiffers), that its
// browser does not hold (SourceBrowserRunning). Copied into a temporary directory beside the
// instance and renamed into place once whole, leaving nothing when refused or cancelled.
Outcome<LinksLeftOut> importProfile(Session& session, const std::string& path, const std::string& name);

}  // namespace lumoset
