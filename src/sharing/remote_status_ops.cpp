// What the instance table shows of a shared workspace: which instances another machine holds,
// and each instance's versions here and on the server (an instance whose record there cannot be
// read is marked damaged, the others listed as ever).
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "home/home_event.h"
#include "service/answers.h"
#include "service/targets.h"
#include "sharing/remote_account.h"
#include "sharing/remote_sync.h"
#include "store/data_dir.h"
#include "store/sync_state.h"

namespace lumoset {

Dto HomeEvent::ListInstanceHolders() {
  const Outcome<WorkspaceTarget> target = currentTarget(*this, Presence::Required);
  if (!target) return answerOf(target.error());
  Result<std::optional<RemoteSession>, Dto> session = remoteSession(ctx, *target);
  if (!session) return std::move(session).error();
  if (!*session) return success();
  const auto listed = listServerInstances(**session);
  if (!listed) return remoteFailure(ctx, kRemoteFailed, listed.error());
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const ServerInstance& instance : *listed) {
    if (!instance.holder || isThisMachine(**session, *instance.holder)) continue;
    nlohmann::ordered_json one;
    one["name"] = instance.name;
    one["host"] = instance.holder->host;
    one["user"] = instance.holder->user;
    one["since"] = instance.holder->since;
    list.push_back(std::move(one));
  }
  if (list.empty()) return success();
  return success(jsonData(std::move(list)));
}

Dto HomeEvent::ListInstanceSync() {
  const Outcome<WorkspaceTarget> target = currentTarget(*this, Presence::Required);
  if (!target) return answerOf(target.error());
  Result<std::optional<RemoteSession>, Dto> session = remoteSession(ctx, *target);
  if (!session) return std::move(session).error();
  if (!*session) return success();
  Listing local = GetInstanceDirs(target->name);
  if (!local) return listingFailure(ctx, local.error());
  const Result<SyncStateFile> state = readSyncState(target->dir);
  if (!state) return cannotAnswer(ctx, kSyncStateUnreadable, state.error());
  const auto listed = listServerInstances(**session);
  if (!listed) return remoteFailure(ctx, kRemoteFailed, listed.error());

  struct Row {
    bool here = false;
    std::optional<std::int64_t> serverVersion;
    bool onServer = false;
    bool damaged = false;  // its record on the server cannot be read
  };
  std::map<std::string, Row> rows;
  for (const std::string& name : *local) rows[name].here = true;
  for (const ServerInstance& instance : *listed) {
    Row& row = rows[instance.name];
    row.onServer = true;
    const auto record = readServerRecord(**session, instance.name);
    if (!record) return remoteFailure(ctx, kRemoteFailed, record.error());
    if (record->record) row.serverVersion = record->record->version;
    if (record->damage) {
      logFailure(ctx, std::string(kServerRecordDamaged) + ": " + instance.name, *record->damage);
      row.damaged = true;
    }
  }
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& [name, row] : rows) {
    const auto known = state->instances.find(name);
    nlohmann::ordered_json one;
    one["name"] = name;
    if (row.here) {
      one["localVersion"] = known != state->instances.end() ? known->second.version : 0;
    } else {
      one["localVersion"] = nullptr;
    }
    one["serverVersion"] = row.serverVersion ? nlohmann::ordered_json(*row.serverVersion) : nullptr;
    one["unsynced"] = row.here && known != state->instances.end() && known->second.unsynced;
    one["remoteOnly"] = row.onServer && !row.here;
    // The instance the last conflicting copy of this one went to, where one did.
    const bool conflicted = known != state->instances.end() && known->second.conflict;
    one["conflict"] = conflicted ? nlohmann::ordered_json(*known->second.conflict) : nullptr;
    one["damaged"] = row.damaged;
    list.push_back(std::move(one));
  }
  if (list.empty()) return success();
  return success(jsonData(std::move(list)));
}

}  // namespace lumoset
