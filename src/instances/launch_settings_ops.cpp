#include "instances/launch_settings_ops.h"

#include <optional>
#include <string>
#include <utility>

#include "service/answers.h"
#include "service/targets.h"

namespace lumoset {
namespace {

// The workspace the session acts on: settings belong to a chosen workspace that is there.
Outcome<WorkspaceTarget> settingsWorkspace(const Session& session) {
  return currentTarget(session, Presence::Required);
}

// The named instance of that workspace, which is there.
Outcome<InstanceTarget> settingsInstance(const Session& session, const std::string& name) {
  return instanceTarget(session, name, Presence::Required, Presence::Required);
}

// The settings file of the workspace at dir, as the operations read it.
Outcome<SettingsFile> settingsOf(Context ctx, const std::string& dir) {
  Result<SettingsFile> file = readSettings(dir);
  if (!file) return fail(settingsFailed(ctx, {SettingsFailure::Unreadable, file.error()}));
  return std::move(file).value();
}

Outcome<void> checked(const LaunchSettings& settings) {
  if (std::optional<std::string> refused = checkSettings(settings)) {
    return refuseSaying(Fault::SettingsRefused, std::move(*refused));
  }
  return {};
}

}  // namespace

Outcome<LaunchSettings> loadInstanceSettings(Session& session, const std::string& name) {
  const Outcome<InstanceTarget> target = settingsInstance(session, name);
  if (!target) return fail(target.error());
  const Outcome<SettingsFile> file = settingsOf(session.ctx, target->workspace.dir);
  if (!file) return fail(file.error());
  const auto own = file->instances.find(name);
  return own == file->instances.end() ? LaunchSettings{} : own->second;
}

Outcome<void> saveInstanceSettings(Session& session, const std::string& name, const LaunchSettings& settings) {
  const Outcome<InstanceTarget> target = settingsInstance(session, name);
  if (!target) return fail(target.error());
  if (Outcome<void> sound = checked(settings); !sound) return sound;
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
  if (!changed) return fail(settingsFailed(session.ctx, changed.error()));
  LogInfo(session.ctx, "保存实例启动设置: " + name);
  return {};
}

Outcome<WorkspaceSettings> loadWorkspaceSettings(Session& session) {
  const Outcome<WorkspaceTarget> target = settingsWorkspace(session);
  if (!target) return fail(target.error());
  const Outcome<SettingsFile> file = settingsOf(session.ctx, target->dir);
  if (!file) return fail(file.error());
  return WorkspaceSettings{file->workspace, file->effectiveParallelStarts()};
}

Outcome<void> saveWorkspaceSettings(Session& session, WorkspaceSettings settings) {
  const Outcome<WorkspaceTarget> target = settingsWorkspace(session);
  if (!target) return fail(target.error());
  settings.defaults.remark.clear();  // a workspace has none
  if (Outcome<void> sound = checked(settings.defaults); !sound) return sound;
  if (settings.parallelStarts < 1 || settings.parallelStarts > kMaxParallelStarts) {
    return refuse(Fault::ParallelStartsInvalid);
  }
  // The default count is not written, so that a file keeps its bytes until a count is chosen.
  const int parallelStarts = settings.parallelStarts == kDefaultParallelStarts ? 0 : settings.parallelStarts;
  const auto changed = changeSettings(target->dir, [&](SettingsFile& file) {
    if (file.workspace == settings.defaults && file.parallelStarts == parallelStarts) return false;
    file.workspace = settings.defaults;
    file.parallelStarts = parallelStarts;
    return true;
  });
  if (!changed) return fail(settingsFailed(session.ctx, changed.error()));
  LogInfo(session.ctx, "保存工作空间启动设置: " + target->name);
  return {};
}

Outcome<std::map<std::string, std::string>> listInstanceRemarks(Session& session) {
  const Outcome<WorkspaceTarget> target = settingsWorkspace(session);
  if (!target) return fail(target.error());
  const Outcome<SettingsFile> file = settingsOf(session.ctx, target->dir);
  if (!file) return fail(file.error());
  std::map<std::string, std::string> remarks;
  for (const auto& [name, settings] : file->instances) {
    if (!settings.remark.empty()) remarks[name] = settings.remark;
  }
  return remarks;
}

}  // namespace lumoset
