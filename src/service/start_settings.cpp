#include "service/start_settings.h"

#include "platform/files.h"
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

std::optional<Dto> writeFirefoxProxy(Context ctx, const std::string& profileDir, const std::string& proxy) {
  const std::string path = platform::joinPath({profileDir, "user.js"});
  if (proxy.empty() && !platform::exists(path)) return std::nullopt;
  const auto refuse = [&](const Error& error) { return cannotAnswer(ctx, kUserJsNotWritten, error); };
  const Result<platform::ChangeLock> lock = platform::lockForChange(path);
  if (!lock) return refuse(lock.error());
  std::string current;
  if (platform::exists(path)) {
    Result<std::string> read = platform::readFile(path);
    if (!read) return refuse(read.error());
    current = std::move(read).value();
  }
  if (proxy.empty() && !holdsProxyBlock(current)) return std::nullopt;
  const std::string wanted = firefoxUserJs(current, proxy);
  if (wanted == current) return std::nullopt;
  if (const Result<void> written = platform::replaceFile(path, wanted); !written) return refuse(written.error());
  return std::nullopt;
}

}  // namespace lumoset
