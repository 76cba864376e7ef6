#include "instances/start_settings.h"

#include <optional>
#include <utility>

#include "service/answers.h"
#include "store/settings_store.h"

namespace lumoset {

Outcome<WorkspaceConf> workspaceBrowser(Context ctx, const InstanceTarget& target) {
  Result<WorkspaceConf> read = readWorkspaceConf(target.workspace.name);
  if (!read) return fail(cannotDo(ctx, Fault::RecordUnreadable, read.error()));
  if (read->BrowserPath.empty()) return refuse(Fault::NoBrowserPath);
  return std::move(read).value();
}

Outcome<LaunchSettings> startSettings(Context ctx, const std::string& workspaceDir, const std::string& name) {
  Result<LaunchSettings> settings = instanceSettings(workspaceDir, name);
  if (!settings) return fail(settingsFailed(ctx, {SettingsFailure::Unreadable, settings.error()}));
  if (std::optional<std::string> refused = checkSettings(*settings)) {
    return refuseSaying(Fault::SettingsRefused, std::move(*refused));
  }
  return std::move(settings).value();
}

}  // namespace lumoset
