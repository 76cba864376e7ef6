// What the instance table shows of a shared workspace: which instances another machine holds,
// and each instance's versions here and on the server (an instance whose record there cannot be
// read is marked damaged, the others listed as ever).
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "service/answers.h"
#include "service/targets.h"
#include "sharing/remote_account.h"
#include "sharing/remote_status.h"
#include "sharing/shared_error.h"
#include "sharing/shared_lease.h"
#include "store/data_dir.h"
#include "store/sync_state.h"

namespace lumoset {
namespace {

// The current workspace, and its session: none where it is not linked.
struct Current {
  WorkspaceTarget target;
  std::optional<RemoteSession> session;
};

// Both lists start here. The target is moved into the result only after remoteSession has used it,
// and a workspace that is not linked still succeeds, with an empty session.
Outcome<Current> current(Session& session) {
  Outcome<WorkspaceTarget> target = currentTarget(session, Presence::Required);
  if (!target) return fail(std::move(target).error());
  Outcome<std::optional<RemoteSession>> opened = remoteSession(session.ctx, *target);
  if (!opened) return fail(std::move(opened).error());
  return Current{std::move(target).value(), std::move(opened).value()};
}

}  // namespace

Outcome<InstanceHolders> listInstanceHolders(Session& session) {
  const Outcome<Current> linked = current(session);
  if (!linked) return fail(linked.error());
  if (!linked->session) return InstanceHolders{};
  const RemoteSession& at = *linked->session;
  const auto listed = at.folder->listInstances();
  if (!listed) return fail(serverFailure(session.ctx, Fault::RemoteFailed, listed.error()));
  InstanceHolders holders;
  for (const ServerInstance& instance : *listed) {
    // Must come before back(), which is undefined on an empty vector. Locks whose owner text is
    // not Lumoset's were dropped when the listing was read, so an instance locked only by another
    // program is passed over here too.
    if (instance.holders.empty()) continue;
    const remote::LeaseOwner& holder = instance.holders.back();
    if (isThisMachine(at, holder)) continue;
    holders.rows.push_back(InstanceHolder{instance.name, holder.host, holder.user, holder.since});
  }
  return holders;
}

Outcome<InstanceSyncRows> listInstanceSync(Session& session) {
  const Context ctx = session.ctx;
  const Outcome<Current> linked = current(session);
  if (!linked) return fail(linked.error());
  if (!linked->session) return InstanceSyncRows{};
  const RemoteSession& at = *linked->session;
  const WorkspaceTarget& target = linked->target;
  // The local directories and the sync state are read before the server is asked for its list, so
  // a local failure ends the call without that request.
  Listing local = GetInstanceDirs(target.name);
  if (!local) return fail(listingFailed(ctx, local.error()));
  const Result<SyncStateFile> state = readSyncState(target.dir);
  if (!state) return fail(cannotDo(ctx, Fault::SyncStateUnreadable, state.error()));
  const auto listed = at.folder->listInstances();
  if (!listed) return fail(serverFailure(ctx, Fault::RemoteFailed, listed.error()));

  struct Found {
    bool here = false;
    std::optional<std::int64_t> serverVersion;
    bool onServer = false;
    bool damaged = false;  // its record on the server cannot be read
  };
  // Keyed by name, so an instance that is both here and on the server becomes one row, and the
  // rows come out sorted by name.
  std::map<std::string, Found> found;
  for (const std::string& name : *local) found[name].here = true;
  for (const ServerInstance& instance : *listed) {
    // Finds the entry the local pass made, or adds one whose here stays false for an instance only
    // the server has.
    Found& one = found[instance.name];
    one.onServer = true;
    // One request for each listed instance. A request that fails ends the whole list, while a
    // record that arrives but cannot be read only marks its own row.
    const auto record = at.folder->readRecord(instance.name);
    if (!record) return fail(serverFailure(ctx, Fault::RemoteFailed, record.error()));
    // Record and damage are both empty when the server keeps no record: the row then has no server
    // version and is not damaged.
    if (record->record) one.serverVersion = record->record->version;
    if (record->damage) {
      logFailure(ctx, std::string(kServerRecordDamaged) + ": " + instance.name, *record->damage);
      one.damaged = true;
    }
  }
  InstanceSyncRows rows;
  for (const auto& [name, one] : found) {
    const auto known = state->instances.find(name);
    const bool isKnown = known != state->instances.end();
    InstanceSyncRow row;
    row.name = name;
    // An instance here without a sync entry shows version 0. With version 3 in the sync state and
    // 5 in the server's record, the row reads 3 and 5; one found only on the server gets no local
    // version and is remoteOnly.
    if (one.here) row.localVersion = isKnown ? known->second.version : 0;
    row.serverVersion = one.serverVersion;
    row.unsynced = one.here && isKnown && known->second.unsynced;
    row.remoteOnly = one.onServer && !one.here;
    // Unlike unsynced, this is taken from the sync entry even when the instance has no directory
    // here.
    if (isKnown) row.conflict = known->second.conflict;
    row.damaged = one.damaged;
    rows.rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace lumoset
