#include "instances/start_settings.h"

#include "platform/files.h"
#include "platform/files_inside.h"
#include "platform/paths.h"
#include "service/answers.h"
#include "store/settings_store.h"

namespace lumoset {

Result<LaunchSettings, Dto> startSettings(Context ctx, const std::string& workspaceDir, const std::string& name) {
  Result<LaunchSettings> settings = instanceSettings(workspaceDir, name);
  if (!settings) return fail(settingsFailure(ctx, {SettingsFailure::Unreadable, settings.error()}));
  if (const std::optional<std::string> refused = checkSettings(*settings)) return fail(failure(*refused));
  return std::move(settings).value();
}

// A user.js larger than this is not the user's own.
constexpr std::uint64_t kMaxUserJsBytes = 16ull << 20;

std::optional<Dto> writeFirefoxProxy(Context ctx, const std::string& profileDir, const std::string& proxy) {
  const std::string path = platform::joinPath({profileDir, "user.js"});
  if (proxy.empty() && !platform::exists(path)) return std::nullopt;
  const auto refuse = [&](const Error& error) { return cannotAnswer(ctx, kUserJsNotWritten, error); };
  const Result<platform::ChangeLock> lock = platform::lockForChange(path);
  if (!lock) return refuse(lock.error());
  // Read and written inside the profile only: a user.js that is a link (to a file of another
  // user's, or out of the profile) is refused, never read into an export nor written through.
  Result<std::optional<std::string>> read = platform::readFileInside(profileDir, "user.js", kMaxUserJsBytes);
  // Without a proxy there is nothing to write: a link there is left as it is, never followed.
  if (!read && proxy.empty() && read.error().op == "link") return std::nullopt;
  if (!read) return refuse(read.error());
  const std::string current = std::move(read).value().value_or("");
  if (proxy.empty() && !holdsProxyBlock(current)) return std::nullopt;
  const std::string wanted = firefoxUserJs(current, proxy);
  if (wanted == current) return std::nullopt;
  if (const Result<void> written = platform::replaceFileInside(profileDir, "user.js", wanted); !written) {
    return refuse(written.error());
  }
  return std::nullopt;
}

}  // namespace lumoset
