#include "store/remote_link.h"

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/paths.h"

namespace lumoset {
namespace {

std::string linkPath(const std::string& workspaceDir) { return platform::joinPath({workspaceDir, kRemoteLinkFile}); }

Error decodeError(const std::string& path, const std::string& why) {
  return Error{0, "", path, "decode " + path + ": " + why};
}

}  // namespace

void from_json(const nlohmann::json& in, WorkspaceRemote& remote) {
  remote.url = in.value("url", std::string());
  remote.user = in.value("user", std::string());
  remote.password = in.value("password", std::string());
}

void to_json(nlohmann::ordered_json& out, const WorkspaceRemote& remote) {
  out = nlohmann::ordered_json::object();
  out["url"] = remote.url;
  out["user"] = remote.user;
  out["password"] = "";
}

Result<std::optional<RemoteLink>> readRemoteLink(const std::string& workspaceDir) {
  const std::string path = linkPath(workspaceDir);
  if (!platform::exists(path)) return std::optional<RemoteLink>{};
  const Result<std::string> content = platform::readFile(path);
  if (!content) return fail(content.error());
  try {
    const nlohmann::json root = nlohmann::json::parse(*content);
    if (!root.is_object()) return fail(decodeError(path, "not an object"));
    const auto url = root.find("url");
    const auto user = root.find("user");
    if (url == root.end() || !url->is_string() || user == root.end() || !user->is_string()) {
      return fail(decodeError(path, "url and user must be texts"));
    }
    return std::optional<RemoteLink>(RemoteLink{url->get<std::string>(), user->get<std::string>()});
  } catch (const nlohmann::json::exception& e) {
    return fail(decodeError(path, e.what()));
  }
}

Result<void> writeRemoteLink(const std::string& workspaceDir, const std::optional<RemoteLink>& link) {
  const std::string path = linkPath(workspaceDir);
  const Result<platform::ChangeLock> lock = platform::lockForChange(path);
  if (!lock) return fail(lock.error());
  if (!link) return platform::removeFile(path);
  nlohmann::ordered_json root;
  root["url"] = link->url;
  root["user"] = link->user;
  return platform::replaceFile(path, root.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
}

}  // namespace lumoset
