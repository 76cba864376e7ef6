// Launch settings: each instance's own, the current workspace's defaults, and the remarks the
// table shows.
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "home/home_event.h"
#include "service/answers.h"
#include "service/targets.h"
#include "store/settings_store.h"

namespace lumoset {
namespace {

// The workspace the service acts on: settings belong to a chosen workspace that is there.
Outcome<WorkspaceTarget> settingsWorkspace(const HomeEvent& home) { return currentTarget(home, Presence::Required); }

// The named instance of that workspace, which is there.
Outcome<InstanceTarget> settingsInstance(const HomeEvent& home, const std::string& name) {
  return instanceTarget(home, name, Presence::Required, Presence::Required);
}

}  // namespace

Dto HomeEvent::LoadInstanceSettings(std::string name) {
  const Outcome<InstanceTarget> target = settingsInstance(*this, name);
  if (!target) return answerOf(target.error());
  const Result<SettingsFile> file = readSettings(target->workspace.dir);
  if (!file) return settingsFailure(ctx, {SettingsFailure::Unreadable, file.error()});
  const auto own = file->instances.find(name);
  return success(jsonData(own == file->instances.end() ? LaunchSettings{} : own->second));
}

Dto HomeEvent::SaveInstanceSettings(std::string name, LaunchSettings settings) {
  const Outcome<InstanceTarget> target = settingsInstance(*this, name);
  if (!target) return answerOf(target.error());
  if (const std::optional<std::string> refused = checkSettings(settings)) return failure(*refused);
  // Settings the same as before write nothing, so that a directory without settings keeps
  // every byte until one is set.
  const auto changed = changeSettings(target->workspace.dir, [&](SettingsFile& file) {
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
  const Outcome<WorkspaceTarget> target = settingsWorkspace(*this);
  if (!target) return answerOf(target.error());
  const Result<SettingsFile> file = readSettings(target->dir);
  if (!file) return settingsFailure(ctx, {SettingsFailure::Unreadable, file.error()});
  return success(jsonData(WorkspaceSettings{file->workspace, file->effectiveParallelStarts()}));
}

Dto HomeEvent::SaveWorkspaceSettings(WorkspaceSettings settings) {
  const Outcome<WorkspaceTarget> target = settingsWorkspace(*this);
  if (!target) return answerOf(target.error());
  settings.defaults.remark.clear();  // a workspace has none
  if (const std::optional<std::string> refused = checkSettings(settings.defaults)) return failure(*refused);
  if (settings.parallelStarts < 1 || settings.parallelStarts > kMaxParallelStarts)
    return failure(kParallelStartsInvalid);
  // The default count is not written, so that a file keeps its bytes until a count is chosen.
  const int parallelStarts = settings.parallelStarts == kDefaultParallelStarts ? 0 : settings.parallelStarts;
  const auto changed = changeSettings(target->dir, [&](SettingsFile& file) {
    if (file.workspace == settings.defaults && file.parallelStarts == parallelStarts) return false;
    file.workspace = settings.defaults;
    file.parallelStarts = parallelStarts;
    return true;
  });
  if (!changed) return settingsFailure(ctx, changed.error());
  LogInfo(ctx, "保存工作空间启动设置: " + target->name);
  return success();
}

Dto HomeEvent::ListInstanceRemarks() {
  const Outcome<WorkspaceTarget> target = settingsWorkspace(*this);
  if (!target) return answerOf(target.error());
  const Result<SettingsFile> file = readSettings(target->dir);
  if (!file) return settingsFailure(ctx, {SettingsFailure::Unreadable, file.error()});
  nlohmann::ordered_json remarks = nlohmann::ordered_json::object();
  for (const auto& [name, settings] : file->instances) {
    if (!settings.remark.empty()) remarks[name] = settings.remark;
  }
  return success(jsonData(std::move(remarks)));
}

}  // namespace lumoset
