#include "store/instance_state.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace lumoset {
namespace {

std::string statePath(const std::string& workspaceDir) { return platform::joinPath({workspaceDir, kStateFile}); }

Error decodeError(const std::string& path, const std::string& why) {
  return Error{0, "", path, "decode " + path + ": " + why};
}

std::optional<std::string> timeOf(const nlohmann::json& entry, const char* key) {
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_string()) return std::nullopt;
  std::string text = it->get<std::string>();
  if (!isRfc3339Utc(text)) return std::nullopt;
  return text;
}

Result<StateFile> readFrom(const std::string& path) {
  if (!platform::exists(path)) return StateFile{};
  const Result<std::string> content = platform::readFile(path);
  if (!content) return fail(content.error());
  StateFile file;
  try {
    const nlohmann::json root = nlohmann::json::parse(*content);
    if (!root.is_object()) return fail(decodeError(path, "not an object"));
    if (const auto it = root.find("sort"); it != root.end() && it->is_string() && isSortOrder(it->get<std::string>())) {
      file.sort = it->get<std::string>();
    }
    if (const auto it = root.find("instances"); it != root.end() && !it->is_null()) {
      if (!it->is_object()) return fail(decodeError(path, "instances is not an object"));
      for (const auto& [name, entry] : it->items()) {
        if (!entry.is_object()) continue;
        file.instances[name] = InstanceTimes{timeOf(entry, "created"), timeOf(entry, "lastStarted")};
      }
    }
  } catch (const nlohmann::json::exception& e) {
    return fail(decodeError(path, e.what()));
  }
  return file;
}

nlohmann::ordered_json timeValue(const std::optional<std::string>& time) {
  return time ? nlohmann::ordered_json(*time) : nlohmann::ordered_json(nullptr);
}

std::string encode(const StateFile& file) {
  nlohmann::ordered_json root;
  root["sort"] = file.sort;
  root["instances"] = nlohmann::ordered_json::object();
  for (const auto& [name, times] : file.instances) {
    nlohmann::ordered_json one;
    one["created"] = timeValue(times.created);
    one["lastStarted"] = timeValue(times.lastStarted);
    root["instances"][name] = std::move(one);
  }
  return root.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

bool isSortOrder(std::string_view sort) {
  return std::find(std::begin(kSortOrders), std::end(kSortOrders), sort) != std::end(kSortOrders);
}

Result<StateFile> readState(const std::string& workspaceDir) { return readFrom(statePath(workspaceDir)); }

Result<void> changeStateLocked(const std::string& workspaceDir, const std::function<bool(StateFile&)>& change) {
  const std::string path = statePath(workspaceDir);
  Result<StateFile> file = readFrom(path);
  if (!file) return fail(std::move(file).error());
  if (!change(*file)) return {};
  return platform::replaceFile(path, encode(*file));
}

Result<void> changeState(const std::string& workspaceDir, const std::function<bool(StateFile&)>& change) {
  const Result<platform::ChangeLock> lock = platform::lockForChange(statePath(workspaceDir));
  if (!lock) return fail(lock.error());
  return changeStateLocked(workspaceDir, change);
}

}  // namespace lumoset
