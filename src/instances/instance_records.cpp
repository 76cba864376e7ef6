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
#include "home/home_event.h"
#include "service/answers.h"
#include "service/targets.h"
#include "store/data_dir.h"
#include "store/instance_state.h"
#include "store/settings_store.h"

namespace lumoset {
namespace {

constexpr char kNotRecorded[] = "保存实例记录失败";

std::string now() { return rfc3339Utc(std::chrono::system_clock::now()); }

void logNotRecorded(Context ctx, const Result<void>& changed) {
  if (!changed) logFailure(ctx, kNotRecorded, changed.error());
}

// The workspace the records belong to: a chosen one that is there.
Outcome<WorkspaceTarget> recordsWorkspace(const HomeEvent& home) { return currentTarget(home, Presence::Required); }

Dto stateFailure(Context ctx, const Error& error) {
  return cannotAnswer(ctx, kStateUnreadable, error, Reason::InMessage);
}

nlohmann::ordered_json timeValue(const std::optional<std::string>& time) {
  return time ? nlohmann::ordered_json(*time) : nlohmann::ordered_json(nullptr);
}

}  // namespace

void recordCreated(Context ctx, const std::string& workspaceDir, const std::string& name) {
  logNotRecorded(ctx, changeState(workspaceDir, [&](StateFile& file) {
                   file.instances[name] = InstanceTimes{now(), std::nullopt};
                   return true;
                 }));
}

void recordStarted(Context ctx, const std::string& workspaceDir, const std::string& name) {
  logNotRecorded(ctx, changeState(workspaceDir, [&](StateFile& file) {
                   file.instances[name].lastStarted = now();
                   return true;
                 }));
}

namespace {

bool moveEntry(StateFile& file, const std::string& name, const std::string& newName) {
  const bool stale = file.instances.erase(newName) > 0;
  const auto own = file.instances.find(name);
  if (own == file.instances.end()) return stale;
  file.instances[newName] = own->second;
  file.instances.erase(name);
  return true;
}

}  // namespace

void moveRecord(Context ctx, const std::string& workspaceDir, const std::string& name, const std::string& newName) {
  logNotRecorded(ctx, changeState(workspaceDir, [&](StateFile& file) { return moveEntry(file, name, newName); }));
}

void moveRecordLocked(Context ctx, const std::string& workspaceDir, const std::string& name,
                      const std::string& newName) {
  logNotRecorded(ctx, changeStateLocked(workspaceDir, [&](StateFile& file) { return moveEntry(file, name, newName); }));
}

void dropRecordLocked(Context ctx, const std::string& workspaceDir, const std::string& name) {
  logNotRecorded(ctx, changeStateLocked(workspaceDir, [&](StateFile& file) { return file.instances.erase(name) > 0; }));
}

Dto HomeEvent::ListInstanceDetails() {
  const Outcome<WorkspaceTarget> target = recordsWorkspace(*this);
  if (!target) return answerOf(target.error());
  Listing listing = GetInstanceDirs(target->name);
  if (!listing) return listingFailure(ctx, listing.error());
  if (listing->empty()) return success();
  const Result<SettingsFile> settings = readSettings(target->dir);
  if (!settings) return settingsFailure(ctx, {SettingsFailure::Unreadable, settings.error()});
  const Result<StateFile> state = readState(target->dir);
  if (!state) return stateFailure(ctx, state.error());

  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const std::string& name : *listing) {
    nlohmann::ordered_json row;
    row["name"] = name;
    const auto own = settings->instances.find(name);
    row["remark"] = own == settings->instances.end() ? std::string() : own->second.remark;
    const auto times = state->instances.find(name);
    const InstanceTimes known = times == state->instances.end() ? InstanceTimes{} : times->second;
    row["created"] = timeValue(known.created);
    row["lastStarted"] = timeValue(known.lastStarted);
    list.push_back(std::move(row));
  }
  return success(jsonData(std::move(list)));
}

Dto HomeEvent::GetInstanceSort() {
  const Outcome<WorkspaceTarget> target = recordsWorkspace(*this);
  if (!target) return answerOf(target.error());
  Result<StateFile> state = readState(target->dir);
  if (!state) return stateFailure(ctx, state.error());
  return success(std::move(state->sort));
}

Dto HomeEvent::SetInstanceSort(std::string sort) {
  if (!isSortOrder(sort)) return failure(kInvalidSort);
  const Outcome<WorkspaceTarget> target = recordsWorkspace(*this);
  if (!target) return answerOf(target.error());
  const Result<void> changed = changeState(target->dir, [&](StateFile& file) {
    if (file.sort == sort) return false;
    file.sort = sort;
    return true;
  });
  if (!changed) return cannotAnswer(ctx, kNotRecorded, changed.error(), Reason::InMessage);
  return success();
}

}  // namespace lumoset
