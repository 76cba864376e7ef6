#include "instances/private_profile.h"

#include "platform/files.h"
#include "platform/private_files.h"
#include "service/answers.h"
#include "store/names.h"

namespace lumoset {

void closeProfile(Context ctx, const std::string& profileDir) {
  if (!platform::exists(profileDir)) return;
  if (const Result<void> closed = platform::closeToOthers(profileDir); !closed) {
    logFailure(ctx, kProfileNotClosed, closed.error());
  }
}

void removeAbandonedTemporaries(const std::string& workspaceDir) {
  platform::removeAbandoned(workspaceDir, "", kPartialMark);
}

}  // namespace lumoset
