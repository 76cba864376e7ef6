#include "store/settings_store.h"

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/paths.h"

namespace lumoset {
namespace {

std::string settingsPath(const std::string& workspaceDir) { return platform::joinPath({workspaceDir, kSettingsFile}); }

Error decodeError(const std::string& path, const std::string& why) {
  return Error{0, "", path, "decode " + path + ": " + why};
}

Result<SettingsFile> readFrom(const std::string& path) {
  if (!platform::exists(path)) return SettingsFile{};
  const Result<std::string> content = platform::readFile(path);
  if (!content) return fail(content.error());
  SettingsFile file;
  try {
    const nlohmann::json root = nlohmann::json::parse(*content);
    if (!root.is_object()) return fail(decodeError(path, "not an object"));
    if (const auto it = root.find("workspace"); it != root.end() && !it->is_null()) {
      file.workspace = it->get<LaunchSettings>();
      file.workspace.remark.clear();
      // A count out of its range, written by hand, is taken as not set.
      if (const auto count = it->find("parallelStarts"); count != it->end() && count->is_number_integer()) {
        const auto value = count->get<long long>();
        if (value >= 1 && value <= kMaxParallelStarts) file.parallelStarts = static_cast<int>(value);
      }
    }
    if (const auto it = root.find("instances"); it != root.end() && !it->is_null()) {
      if (!it->is_object()) return fail(decodeError(path, "instances is not an object"));
      for (const auto& [name, settings] : it->items()) file.instances[name] = settings.get<LaunchSettings>();
    }
  } catch (const nlohmann::json::exception& e) {
    return fail(decodeError(path, e.what()));
  }
  return file;
}

// The file's text: the workspace's defaults, then each instance that has settings.
std::string encode(const SettingsFile& file) {
  nlohmann::ordered_json root;
  nlohmann::ordered_json workspace;
  workspace["startUrls"] = file.workspace.startUrls;
  workspace["proxy"] = file.workspace.proxy;
  workspace["args"] = file.workspace.args;
  workspace["automation"] = file.workspace.automation;
  if (file.parallelStarts > 0) workspace["parallelStarts"] = file.parallelStarts;
  root["workspace"] = std::move(workspace);
  root["instances"] = nlohmann::ordered_json::object();
  for (const auto& [name, settings] : file.instances) {
    nlohmann::ordered_json one;
    one["remark"] = settings.remark;
    one["startUrls"] = settings.startUrls;
    one["proxy"] = settings.proxy;
    one["args"] = settings.args;
    one["automation"] = settings.automation;
    root["instances"][name] = std::move(one);
  }
  return root.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const WorkspaceSettings& settings) {
  out = nlohmann::ordered_json::object();
  out["startUrls"] = settings.defaults.startUrls;
  out["proxy"] = settings.defaults.proxy;
  out["args"] = settings.defaults.args;
  out["automation"] = settings.defaults.automation;
  out["parallelStarts"] = settings.parallelStarts;
}

void from_json(const nlohmann::json& in, WorkspaceSettings& settings) {
  settings.defaults = in.get<LaunchSettings>();
  settings.defaults.remark.clear();  // a workspace has none
  settings.parallelStarts = kDefaultParallelStarts;
  if (const auto it = in.find("parallelStarts"); it != in.end() && !it->is_null()) {
    if (!it->is_number_integer()) {
      throw nlohmann::json::type_error::create(302, "parallelStarts must be an integer", &*it);
    }
    const auto value = it->get<long long>();
    settings.parallelStarts = value < 0 ? 0 : value > 1000 ? 1000 : static_cast<int>(value);
  }
}

Result<SettingsFile> readSettings(const std::string& workspaceDir) { return readFrom(settingsPath(workspaceDir)); }

Result<LaunchSettings> instanceSettings(const std::string& workspaceDir, const std::string& instance) {
  Result<SettingsFile> file = readSettings(workspaceDir);
  if (!file) return fail(std::move(file).error());
  const auto own = file->instances.find(instance);
  return effectiveSettings(file->workspace, own == file->instances.end() ? LaunchSettings{} : own->second);
}

Result<void, ErrorOf<SettingsFailure>> changeSettings(const std::string& workspaceDir,
                                                      const std::function<bool(SettingsFile&)>& change) {
  const std::string path = settingsPath(workspaceDir);
  const Result<platform::ChangeLock> lock = platform::lockForChange(path);
  if (!lock) return fail(SettingsFailure::Unreadable, lock.error());
  Result<SettingsFile> file = readFrom(path);
  if (!file) return fail(SettingsFailure::Unreadable, file.error());
  if (!change(*file)) return {};
  if (Result<void> written = platform::replaceFile(path, encode(*file)); !written) {
    return fail(SettingsFailure::NotSaved, std::move(written).error());
  }
  return {};
}

}  // namespace lumoset
