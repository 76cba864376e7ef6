#pragma once
// Which WebDAV folder a shared workspace is linked to: the file remote.json in the workspace's
// directory, {"url":..,"user":..}. The password is never in it (it lives in the secret store).
// Written whole to a temporary name and renamed into place, under the workspace's change lock;
// a missing file means the workspace is not linked.
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace lumoset {

inline constexpr char kRemoteLinkFile[] = "remote.json";

struct RemoteLink {
  std::string url;  // as parseDavUrl normalised it
  std::string user;

  bool operator==(const RemoteLink&) const = default;
};

// What the page saves: {"url","user","password"}. An empty url unlinks the workspace; an empty
// password keeps the one stored.
struct WorkspaceRemote {
  std::string url;
  std::string user;
  std::string password;
};
// Missing members are empty; one that is not a text throws nlohmann's type_error. Written (for
// the page's generated description of the record) always with an empty password.
void from_json(const nlohmann::json& in, WorkspaceRemote& remote);
void to_json(nlohmann::ordered_json& out, const WorkspaceRemote& remote);

// The workspace's link; nullopt when it has none. A file that cannot be read or does not decode
// is a failure, never taken as "not linked".
Result<std::optional<RemoteLink>> readRemoteLink(const std::string& workspaceDir);

// Writes the link, or removes the file for nullopt, under the workspace's change lock.
Result<void> writeRemoteLink(const std::string& workspaceDir, const std::optional<RemoteLink>& link);

}  // namespace lumoset
