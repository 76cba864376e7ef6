#pragma once
// What the page and the command line are shown of a shared workspace, and its JSON: the link
// (without the password), which instances another machine holds, and each instance's versions
// here and on the server. Made on every system (Windows answers that sharing is not there yet,
// but the page's description of these records is the same).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "store/remote_link.h"

namespace lumoset {

// {"url","user","hasPassword"}; null for a workspace without a link.
struct RemoteShown {
  std::optional<RemoteLink> link;
  bool hasPassword = false;
};

// An instance another machine holds: {"name","host","user","since"}.
struct InstanceHolder {
  std::string name;
  std::string host;
  std::string user;
  std::string since;  // RFC 3339 UTC, as the lease's owner gives it
};
// [holder, ...]; null when there is none.
struct InstanceHolders {
  std::vector<InstanceHolder> rows;
};

// An instance here or on the server: {"name","localVersion","serverVersion","unsynced",
// "remoteOnly","conflict","damaged"}, a version null where there is no copy (or the server's
// record cannot be read: damaged).
struct InstanceSyncRow {
  std::string name;
  std::optional<std::int64_t> localVersion;
  std::optional<std::int64_t> serverVersion;
  bool unsynced = false;
  bool remoteOnly = false;
  std::optional<std::string> conflict;  // the instance the last conflicting copy of this one went to
  bool damaged = false;
};
// [row, ...] by name; null when there is none.
struct InstanceSyncRows {
  std::vector<InstanceSyncRow> rows;
};

void to_json(nlohmann::ordered_json& out, const RemoteShown& shown);
void to_json(nlohmann::ordered_json& out, const InstanceHolder& holder);
void to_json(nlohmann::ordered_json& out, const InstanceHolders& holders);
void to_json(nlohmann::ordered_json& out, const InstanceSyncRow& row);
void to_json(nlohmann::ordered_json& out, const InstanceSyncRows& rows);

}  // namespace lumoset
