#include "instances/profile_prep.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "platform/files.h"
#include "platform/files_inside.h"
#include "platform/paths.h"
#include "service/answers.h"

namespace lumoset {
namespace {

// A preferences file larger than this is not the user's own.
constexpr std::uint64_t kMaxPrefsBytes = 16ull << 20;

Outcome<void> writePrefs(Context ctx, const std::string& profileDir, const ProfilePrefs& prefs) {
  const std::string path = platform::joinPath({profileDir, prefs.file});
  if (prefs.proxy.empty() && !platform::exists(path)) return {};
  const auto refused = [&](const Error& error) -> Outcome<void> {
    return fail(cannotDo(ctx, Fault::UserJsNotWritten, error));
  };
  const Result<platform::ChangeLock> lock = platform::lockForChange(path);
  if (!lock) return refused(lock.error());
  Result<std::optional<std::string>> read = platform::readFileInside(profileDir, prefs.file, kMaxPrefsBytes);
  // Without a proxy there is nothing to write: a link there is left as it is, never followed.
  if (!read && prefs.proxy.empty() && read.error().op == "link") return {};
  if (!read) return refused(read.error());
  const std::optional<std::string> wanted = prefs.over(*read);
  if (!wanted) return {};
  if (const Result<void> written = platform::replaceFileInside(profileDir, prefs.file, *wanted); !written) {
    return refused(written.error());
  }
  return {};
}

}  // namespace

Outcome<void> prepareProfile(Context ctx, const std::string& profileDir, const LaunchPlan& plan) {
  for (const std::string& stale : plan.staleFiles) {
    if (const Result<void> removed = platform::removeFile(platform::joinPath({profileDir, stale})); !removed) {
      return fail(cannotDo(ctx, Fault::StartFailed, removed.error()));
    }
  }
  if (plan.prefs) return writePrefs(ctx, profileDir, *plan.prefs);
  return {};
}

}  // namespace lumoset
