#include "sharing/shared_views.h"

#include <nlohmann/json.hpp>

namespace lumoset {
namespace {

template <class T>
nlohmann::ordered_json orNull(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// A list of records, or null for none.
template <class Row>
void listOrNull(nlohmann::ordered_json& out, const std::vector<Row>& rows) {
  if (rows.empty()) {
    out = nullptr;
    return;
  }
  out = nlohmann::ordered_json::array();
  for (const Row& row : rows) out.push_back(row);
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const RemoteShown& shown) {
  if (!shown.link) {
    out = nullptr;
    return;
  }
  out = nlohmann::ordered_json::object();
  out["url"] = shown.link->url;
  out["user"] = shown.link->user;
  out["hasPassword"] = shown.hasPassword;
}

void to_json(nlohmann::ordered_json& out, const InstanceHolder& holder) {
  out = nlohmann::ordered_json::object();
  out["name"] = holder.name;
  out["host"] = holder.host;
  out["user"] = holder.user;
  out["since"] = holder.since;
}

void to_json(nlohmann::ordered_json& out, const InstanceHolders& holders) { listOrNull(out, holders.rows); }

void to_json(nlohmann::ordered_json& out, const InstanceSyncRow& row) {
  out = nlohmann::ordered_json::object();
  out["name"] = row.name;
  out["localVersion"] = orNull(row.localVersion);
  out["serverVersion"] = orNull(row.serverVersion);
  out["unsynced"] = row.unsynced;
  out["remoteOnly"] = row.remoteOnly;
  out["conflict"] = orNull(row.conflict);
  out["damaged"] = row.damaged;
}

void to_json(nlohmann::ordered_json& out, const InstanceSyncRows& rows) { listOrNull(out, rows.rows); }

}  // namespace lumoset
