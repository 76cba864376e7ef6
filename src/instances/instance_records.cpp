// The instances' times and the page's sort order: recording them, and ListInstanceDetails,
// GetInstanceSort and SetInstanceSort.
#include "instances/instance_records.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "service/answers.h"
#include "service/targets.h"
#include "store/data_dir.h"
#include "store/instance_state.h"
#include "store/settings_store.h"

namespace lumoset {
namespace {

std::string now() { return rfc3339Utc(std::chrono::system_clock::now()); }

// A failed write is only logged: the recording functions return nothing, so the start, rename or
// deletion they accompany stands even when its record could not be saved.
void logNotRecorded(Context ctx, const Result<void>& changed) {
  if (!changed) logFailure(ctx, kStateNotSaved, changed.error());
}

// The workspace the records belong to: a chosen one that is there.
Outcome<WorkspaceTarget> recordsWorkspace(const Session& session) { return currentTarget(session, Presence::Required); }

// Unlike a failed recording, an unreadable state file is answered to the caller.
Failure stateFailure(Context ctx, const Error& error) {
  return cannotDo(ctx, Fault::StateUnreadable, error, Reason::InMessage);
}

// A time that was never recorded becomes JSON null, so its key is still present in the row.
nlohmann::ordered_json timeValue(const std::optional<std::string>& time) {
  return time ? nlohmann::ordered_json(*time) : nlohmann::ordered_json(nullptr);
}

}  // namespace

// Replaces the whole entry, so a last start left by an earlier instance of the same name does not
// carry over to the new one.
void recordCreated(Context ctx, const std::string& workspaceDir, const std::string& name) {
  logNotRecorded(ctx, changeState(workspaceDir, [&](StateFile& file) {
                   file.instances[name] = InstanceTimes{now(), std::nullopt};
                   return true;
                 }));
}

// Sets only the last start and keeps the creation time. An instance without an entry gets one
// here, with no creation time.
void recordStarted(Context ctx, const std::string& workspaceDir, const std::string& name) {
  logNotRecorded(ctx, changeState(workspaceDir, [&](StateFile& file) {
                   file.instances[name].lastStarted = now();
                   return true;
                 }));
}

namespace {

// Answers whether the file changed. Moving A to B first erases any old B, then copies A's entry to
// B and erases A. If A has no entry, the result is true only when an old B was erased. The two
// names must differ, since the first erase would otherwise drop the entry being moved.
bool moveEntry(StateFile& file, const std::string& name, const std::string& newName) {
  const bool stale = file.instances.erase(newName) > 0;
  const auto own = file.instances.find(name);
  if (own == file.instances.end()) return stale;
  file.instances[newName] = own->second;
  file.instances.erase(name);
  return true;
}

}  // namespace

// For callers outside the settings' change lock, such as renameInstance when it puts a name back
// after changeSettings has returned.
void moveRecord(Context ctx, const std::string& workspaceDir, const std::string& name, const std::string& newName) {
  logNotRecorded(ctx, changeState(workspaceDir, [&](StateFile& file) { return moveEntry(file, name, newName); }));
}

// Called from inside a changeSettings callback, where the workspace's change lock is already held;
// moveRecord is the form for use outside it.
void moveRecordLocked(Context ctx, const std::string& workspaceDir, const std::string& name,
                      const std::string& newName) {
  logNotRecorded(ctx, changeStateLocked(workspaceDir, [&](StateFile& file) { return moveEntry(file, name, newName); }));
}

// Like moveRecordLocked, runs inside a changeSettings callback. A name without an entry leaves the
// file unchanged.
void dropRecordLocked(Context ctx, const std::string& workspaceDir, const std::string& name) {
  logNotRecorded(ctx, changeStateLocked(workspaceDir, [&](StateFile& file) { return file.instances.erase(name) > 0; }));
}

void to_json(nlohmann::ordered_json& out, const InstanceDetail& detail) {
  out = nlohmann::ordered_json::object();
  out["name"] = detail.name;
  out["remark"] = detail.remark;
  out["created"] = timeValue(detail.created);
  out["lastStarted"] = timeValue(detail.lastStarted);
}

// No rows are written as null, not as an empty array, so a reader of the answer has to accept both
// forms.
void to_json(nlohmann::ordered_json& out, const InstanceDetails& details) {
  if (details.rows.empty()) {
    out = nullptr;
  } else {
    out = details.rows;
  }
}

Outcome<InstanceDetails> listInstanceDetails(Session& session) {
  const Outcome<WorkspaceTarget> target = recordsWorkspace(session);
  if (!target) return fail(target.error());
  Listing listing = GetInstanceDirs(target->name);
  if (!listing) return fail(listingFailed(session.ctx, listing.error()));
  // Returns before the settings and state files are read, so an unreadable one does not fail a
  // workspace that has no instances.
  if (listing->empty()) return InstanceDetails{};
  const Result<SettingsFile> settings = readSettings(target->dir);
  if (!settings) return fail(settingsFailed(session.ctx, {SettingsFailure::Unreadable, settings.error()}));
  const Result<StateFile> state = readState(target->dir);
  if (!state) return fail(stateFailure(session.ctx, state.error()));

  InstanceDetails details;
  details.rows.reserve(listing->size());
  // The directory listing decides which rows exist: an entry in either file without a directory is
  // left out, and a directory without entries still gets a row, with an empty remark and null
  // times. The name is moved into its row last, after both lookups have used it.
  for (std::string& name : *listing) {
    const auto own = settings->instances.find(name);
    const auto times = state->instances.find(name);
    const InstanceTimes known = times == state->instances.end() ? InstanceTimes{} : times->second;
    std::string remark = own == settings->instances.end() ? std::string() : own->second.remark;
    details.rows.push_back({std::move(name), std::move(remark), known.created, known.lastStarted});
  }
  return details;
}

Outcome<std::string> instanceSort(Session& session) {
  const Outcome<WorkspaceTarget> target = recordsWorkspace(session);
  if (!target) return fail(target.error());
  Result<StateFile> state = readState(target->dir);
  if (!state) return fail(stateFailure(session.ctx, state.error()));
  return std::move(state->sort);
}

// The order is checked before the workspace, so an unknown one answers Fault::InvalidSort even
// when no workspace is chosen.
Outcome<void> setInstanceSort(Session& session, const std::string& sort) {
  if (!isSortOrder(sort)) return refuse(Fault::InvalidSort);
  const Outcome<WorkspaceTarget> target = recordsWorkspace(session);
  if (!target) return fail(target.error());
  const Result<void> changed = changeState(target->dir, [&](StateFile& file) {
    // Answering false reports that nothing changed when the order is already the stored one.
    if (file.sort == sort) return false;
    file.sort = sort;
    return true;
  });
  if (!changed) return fail(cannotDo(session.ctx, Fault::StateNotSaved, changed.error(), Reason::InMessage));
  return {};
}

}  // namespace lumoset
