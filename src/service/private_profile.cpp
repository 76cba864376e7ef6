#include "service/private_profile.h"

#include "platform/files.h"
#include "platform/private_files.h"
#include "service/answers.h"

namespace lumoset {

void closeProfile(Context ctx, const std::string& profileDir) {
  if (!platform::exists(profileDir)) return;
  if (const Result<void> closed = platform::closeToOthers(profileDir); !closed) {
    logFailure(ctx, kProfileNotClosed, closed.error());
  }
}

}  // namespace lumoset
