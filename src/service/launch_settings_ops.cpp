// Launch settings: each instance's own, the current workspace's defaults, and the remarks the
// table shows.
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "service/home_event.h"
#include "service/answers.h"
#include "platform/directories.h"
#include "platform/paths.h"
#include "store/settings_store.h"
#include "store/names.h"
#include "store/data_dir.h"

namespace lumoset {
namespace {

// The directory of the workspace the service acts on, or the answer that says why there is
// none.
Result<std::string, Dto> currentWorkspaceDir(const HomeEvent& home) {
  const Context ctx = home.ctx;
  const std::optional<std::string> current = home.currentWorkspace();
  if (!current || current->empty()) return fail(failure(kInvalidName));
  const Result<std::string> dataDir = GetDataDir();
  if (!dataDir) return fail(cannotAnswer(ctx, kDataDirUnusable, dataDir.error()));
  std::string dir = *childPath(*dataDir, *current);
  if (!platform::isDirectory(dir)) return fail(failure(kWorkspaceMissing));
  return dir;
}

// The current workspace's directory when the named instance is in it.
Result<std::string, Dto> instanceWorkspaceDir(const HomeEvent& home, const std::string& name) {
  if (!isValidName(name)) return fail(failure(kInvalidName));
  Result<std::string, Dto> dir = currentWorkspaceDir(home);
  if (!dir) return dir;
  if (!platform::isDirectory(*childPath(*dir, name))) return fail(failure(kInstanceMissing));
  return dir;
}

// The workspace's defaults as the page reads them: no remark.
nlohmann::ordered_json workspaceRecord(const LaunchSettings& settings) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["startUrls"] = settings.startUrls;
  out["proxy"] = settings.proxy;
  out["args"] = settings.args;
  out["automation"] = settings.automation;
  return out;
}

}  // namespace

Dto HomeEvent::LoadInstanceSettings(std::string name) {
  const Result<std::string, Dto> dir = instanceWorkspaceDir(*this, name);
  if (!dir) return dir.error();
  const Result<SettingsFile> file = readSettings(*dir);
  if (!file) return settingsFailure(ctx, {SettingsFailure::Unreadable, file.error()});
  const auto own = file->instances.find(name);
  return success(jsonData(own == file->instances.end() ? LaunchSettings{} : own->second));
}

Dto HomeEvent::SaveInstanceSettings(std::string name, LaunchSettings settings) {
  const Result<std::string, Dto> dir = instanceWorkspaceDir(*this, name);
  if (!dir) return dir.error();
  if (const std::optional<std::string> refused = checkSettings(settings)) return failure(*refused);
  // Settings the same as before write nothing, so that a directory without settings keeps
  // every byte until one is set.
  const auto changed = changeSettings(*dir, [&](SettingsFile& file) {
    const auto own = file.instances.find(name);
    if (settings.empty()) {
      if (own == file.instances.end()) return false;
      file.instances.erase(own);
      return true;
    }
    if (own != file.instances.end() && own->second == settings) return false;
    file.instances[name] = settings;
    return true;
  });
  if (!changed) return settingsFailure(ctx, changed.error());
  LogInfo(ctx, "保存实例启动设置: " + name);
  return success();
}

Dto HomeEvent::LoadWorkspaceSettings() {
  const Result<std::string, Dto> dir = currentWorkspaceDir(*this);
  if (!dir) return dir.error();
  const Result<SettingsFile> file = readSettings(*dir);
  if (!file) return settingsFailure(ctx, {SettingsFailure::Unreadable, file.error()});
  return success(jsonData(workspaceRecord(file->workspace)));
}

Dto HomeEvent::SaveWorkspaceSettings(LaunchSettings settings) {
  const Result<std::string, Dto> dir = currentWorkspaceDir(*this);
  if (!dir) return dir.error();
  settings.remark.clear();  // a workspace has none
  if (const std::optional<std::string> refused = checkSettings(settings)) return failure(*refused);
  const auto changed = changeSettings(*dir, [&](SettingsFile& file) {
    if (file.workspace == settings) return false;
    file.workspace = settings;
    return true;
  });
  if (!changed) return settingsFailure(ctx, changed.error());
  LogInfo(ctx, "保存工作空间启动设置: " + platform::lastElement(*dir));
  return success();
}

Dto HomeEvent::ListInstanceRemarks() {
  const Result<std::string, Dto> dir = currentWorkspaceDir(*this);
  if (!dir) return dir.error();
  const Result<SettingsFile> file = readSettings(*dir);
  if (!file) return settingsFailure(ctx, {SettingsFailure::Unreadable, file.error()});
  nlohmann::ordered_json remarks = nlohmann::ordered_json::object();
  for (const auto& [name, settings] : file->instances) {
    if (!settings.remark.empty()) remarks[name] = settings.remark;
  }
  return success(jsonData(std::move(remarks)));
}

}  // namespace lumoset
