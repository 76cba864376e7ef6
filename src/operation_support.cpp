#include "operation_support.h"

#include "event_home.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace lumoset {

Dto cannotAnswer(Context ctx, const char* msg, const Error& error) {
  LogError(ctx, std::string(msg) + ": " + error.text);
  return failure(msg, errorValue(error));
}

Dto listingFailure(Context ctx, const ErrorOf<ListingFailure>& failed) {
  return cannotAnswer(ctx, failed.kind == ListingFailure::DataDirUnusable ? kDataDirUnusable : kListingFailed,
                      failed.error);
}

Dto changeFailure(Context ctx, const ErrorOf<ChangeFailure>& change) {
  switch (change.kind) {
    case ChangeFailure::InvalidName:
      return failure(kInvalidName);
    case ChangeFailure::ReadFailed:
      return cannotAnswer(ctx, kRecordUnreadable, change.error);
    case ChangeFailure::WriteFailed:
      break;
  }
  LogError(ctx, std::string(kSaveFailed) + ": " + change.error.text);
  return failure(kSaveFailed, errorValue(change.error));
}

std::optional<std::string> lastWorkspace() {
  std::string current = appConfCopy().LastWorkspace;
  if (!isValidName(current)) return std::nullopt;
  return current;
}

Dto settingsFailure(Context ctx, const ErrorOf<SettingsFailure>& failed) {
  const char* msg = failed.kind == SettingsFailure::Unreadable ? kSettingsUnreadable : kSettingsNotSaved;
  LogError(ctx, std::string(msg) + ": " + failed.error.text);
  return failure(std::string(msg) + ": " + failed.error.text, errorValue(failed.error));
}

Result<LaunchSettings, Dto> startSettings(Context ctx, const std::string& workspaceDir, const std::string& name) {
  const Result<SettingsFile> file = readSettings(workspaceDir);
  if (!file) return fail(settingsFailure(ctx, {SettingsFailure::Unreadable, file.error()}));
  const auto own = file->instances.find(name);
  LaunchSettings settings = effectiveSettings(file->workspace, own == file->instances.end() ? LaunchSettings{} : own->second);
  if (const std::optional<std::string> refused = checkSettings(settings)) return fail(failure(*refused));
  return settings;
}

std::optional<Dto> writeFirefoxProxy(Context ctx, const std::string& profileDir, const std::string& proxy) {
  const std::string path = platform::joinPath({profileDir, "user.js"});
  if (proxy.empty() && !platform::exists(path)) return std::nullopt;
  const auto refuse = [&](const Error& error) {
    LogError(ctx, std::string(kUserJsNotWritten) + ": " + error.text);
    return failure(kUserJsNotWritten, errorValue(error));
  };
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

std::optional<std::string> HomeEvent::currentWorkspace() const {
  if (!workspace) return lastWorkspace();
  if (!isValidName(*workspace)) return std::nullopt;
  return workspace;
}

}  // namespace lumoset
