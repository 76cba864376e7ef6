#include "store/sync_state.h"

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/paths.h"

namespace lumoset {
namespace {

std::string statePath(const std::string& workspaceDir) { return platform::joinPath({workspaceDir, kSyncStateFile}); }

Error decodeError(const std::string& path, const std::string& why) {
  return Error{0, "", path, "decode " + path + ": " + why};
}

Result<SyncStateFile> readFrom(const std::string& path) {
  if (!platform::exists(path)) return SyncStateFile{};
  const Result<std::string> content = platform::readFile(path);
  if (!content) return fail(content.error());
  SyncStateFile file;
  try {
    const nlohmann::json root = nlohmann::json::parse(*content);
    if (!root.is_object()) return fail(decodeError(path, "not an object"));
    const auto instances = root.find("instances");
    if (instances == root.end() || instances->is_null()) return file;
    if (!instances->is_object()) return fail(decodeError(path, "instances is not an object"));
    for (const auto& [name, entry] : instances->items()) {
      if (!entry.is_object()) return fail(decodeError(path, "instance " + name + " is not an object"));
      InstanceSync one;
      one.version = entry.value("version", std::int64_t{0});
      if (const auto etag = entry.find("etag"); etag != entry.end() && etag->is_string()) one.etag = *etag;
      one.unsynced = entry.value("unsynced", false);
      if (const auto conflict = entry.find("conflict"); conflict != entry.end() && conflict->is_string()) {
        one.conflict = *conflict;
      }
      if (const auto token = entry.find("lockToken"); token != entry.end() && token->is_string()) {
        one.lockToken = *token;
      }
      if (const auto print = entry.find("fingerprint"); print != entry.end() && print->is_string()) {
        one.fingerprint = *print;
      }
      if (one.version < 0) return fail(decodeError(path, "instance " + name + " has a negative version"));
      file.instances[name] = std::move(one);
    }
  } catch (const nlohmann::json::exception& e) {
    return fail(decodeError(path, e.what()));
  }
  return file;
}

std::string encode(const SyncStateFile& file) {
  nlohmann::ordered_json root;
  root["instances"] = nlohmann::ordered_json::object();
  for (const auto& [name, one] : file.instances) {
    nlohmann::ordered_json entry;
    entry["version"] = one.version;
    entry["etag"] = one.etag ? nlohmann::ordered_json(*one.etag) : nlohmann::ordered_json(nullptr);
    entry["unsynced"] = one.unsynced;
    if (one.conflict) entry["conflict"] = *one.conflict;
    if (one.lockToken) entry["lockToken"] = *one.lockToken;
    if (one.fingerprint) entry["fingerprint"] = *one.fingerprint;
    root["instances"][name] = std::move(entry);
  }
  return root.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

Result<SyncStateFile> readSyncState(const std::string& workspaceDir) { return readFrom(statePath(workspaceDir)); }

Result<void> changeSyncState(const std::string& workspaceDir, const std::function<bool(SyncStateFile&)>& change) {
  const std::string path = statePath(workspaceDir);
  const Result<platform::ChangeLock> lock = platform::lockForChange(path);
  if (!lock) return fail(lock.error());
  Result<SyncStateFile> file = readFrom(path);
  if (!file) return fail(std::move(file).error());
  if (!change(*file)) return {};
  return platform::replaceFile(path, encode(*file));
}

}  // namespace lumoset
