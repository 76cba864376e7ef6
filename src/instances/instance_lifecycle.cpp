// The instances' lifecycle: running status, stop, restart, delete and rename (the instance's
// launcher and link rules follow); the address of a browser started for automation.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/automation.h"
#include "browser/browser_state.h"
#include "browser/browser_stop.h"
#include "home/home_event.h"
#include "instances/held_profile.h"
#include "instances/instance_records.h"
#include "instances/profile_version_check.h"
#include "instances/status_watch.h"
#include "launchers/launchers.h"
#include "links/link_rules.h"
#include "platform/files.h"
#include "platform/files_inside.h"
#include "platform/network.h"
#include "platform/paths.h"
#include "platform/processes.h"
#include "platform/removal.h"
#include "service/answers.h"
#include "service/deletion.h"
#include "service/targets.h"
#include "sharing/shared_instance.h"
#include "store/conf.h"
#include "store/names.h"
#include "store/settings_store.h"

namespace lumoset {
namespace {

// The browser's file of its debugging port is a line or two: one larger is not read.
constexpr std::uint64_t kMaxPortFileBytes = 4096;

// The words of removing an instance's profile.
constexpr RemovalWords kInstanceRemoval{
    "删除实例: ", "永久删除实例: ", "实例已移到回收站: ", "永久删除实例成功: ", kDeleteFailed};

// Finds the named instance of the workspace the service acts on, or the answer that says why
// not.
Outcome<InstanceTarget> findInstance(const HomeEvent& home, const std::string& name) {
  return instanceTarget(home, name, Presence::Required);
}

BrowserState stateOf(const HomeEvent& home, const std::string& profileDir) {
  return probeProfile(profileDir, home.launches->pidFor(profileDir));
}

// Ends the browser of a running instance; the failure's answer when it cannot.
std::optional<Dto> stopRunning(HomeEvent& home, const std::string& name, const InstanceTarget& at, int pid) {
  LogInfo(home.ctx, "停止实例: " + name + ", 进程: " + std::to_string(pid));
  // The browser's type says how it is asked to quit; a record that cannot be read leaves the
  // request every program knows.
  const Result<WorkspaceConf> conf = readWorkspaceConf(at.workspace.name);
  if (const Result<void> stopped = stopBrowser(pid, conf ? conf->BrowserType : std::string()); !stopped) {
    return cannotAnswer(home.ctx, kStopFailed, stopped.error());
  }
  home.launches->forget(at.profileDir);
  LogInfo(home.ctx, "停止实例成功: " + name);
  return std::nullopt;
}

// What came of a step that moves an instance's profile away and of its launch settings.
struct Followed {
  std::optional<Dto> refused;     // nothing was done (the settings cannot be read), or the step failed
  std::optional<Error> notSaved;  // the step was done; the settings could not be written after it
};

// Takes the step (it moves the profile away, answering its failure) under the change lock of
// the workspace's launch settings, then lets the instance's entry follow through edit, which
// answers whether it changed the file. When the settings cannot be read, nothing is done: the
// file is never replaced by one that lost the other instances' settings.
Followed followedBySettings(Context ctx, const InstanceTarget& at, const std::function<std::optional<Dto>()>& step,
                            const std::function<bool(SettingsFile&)>& edit) {
  Followed out;
  bool done = false;
  const auto changed = changeSettings(at.workspace.dir, [&](SettingsFile& file) {
    out.refused = step();
    if (out.refused) return false;
    done = true;
    return edit(file);
  });
  if (!changed) {
    if (done)
      out.notSaved = changed.error().error;
    else
      out.refused = settingsFailure(ctx, changed.error());
  }
  return out;
}

// Removes the instance's profile, to the trash or for good, once its browser is stopped, and
// its entry from the settings.
Dto removeInstance(HomeEvent& home, const std::string& name, Removal how) {
  Outcome<InstanceTarget> at = findInstance(home, name);
  if (!at) return answerOf(std::move(at).error());
  if (std::optional<Dto> refused = refusedWhileHeld(stateOf(home, at->profileDir))) return std::move(*refused);
  // A shared instance goes to the server's trash first; one held elsewhere stays everywhere.
  if (how == Removal::ToTrash) {
    if (Outcome<void> refused = sharedDelete(home, *at); !refused) return answerOf(std::move(refused).error());
  }
  const RemovalOf removal{how, kInstanceRemoval, name, at->profileDir};
  const Followed followed = followedBySettings(
      home.ctx, *at, [&] { return removeDirectory(home.ctx, removal); },
      [&](SettingsFile& file) {
        dropRecordLocked(home.ctx, at->workspace.dir, name);
        return file.instances.erase(name) > 0;
      });
  if (followed.refused) return *followed.refused;
  // The instance is gone all the same; a new one of its name would find the old entry.
  if (followed.notSaved) logFailure(home.ctx, kSettingsNotSaved, *followed.notSaved);
  home.launches->forget(at->profileDir);
  logRemoved(home.ctx, removal);
  dropInstanceLauncher(home.ctx, *at);
  dropInstanceRules(home.ctx, *at);
  return success();
}

}  // namespace

namespace {

// Shared, so that a watch let go of by releaseStatusWatch lives until a read under way ends.
std::shared_ptr<StatusWatch> statusWatchOf(HomeEvent& home) {
  std::lock_guard lock(home.statusWatch->mutex);
  if (!home.statusWatch->watch) home.statusWatch->watch = std::make_shared<StatusWatch>(home.launches);
  return home.statusWatch->watch;
}

}  // namespace

void releaseStatusWatch(const HomeEvent& home) {
  std::shared_ptr<StatusWatch> watch;
  {
    std::lock_guard lock(home.statusWatch->mutex);
    watch = home.statusWatch->watch;
  }
  if (watch) watch->letGo();
}

namespace {

// The statuses of the workspace the service acts on, or the answer that says why they cannot
// be read.
Result<StatusReading, Dto> readStatus(HomeEvent& home) {
  const Outcome<WorkspaceTarget> target = currentTarget(home, Presence::Unchecked);
  if (!target) return fail(answerOf(target.error()));
  auto reading = statusWatchOf(home)->read(target->name, target->dir);
  if (!reading) return fail(listingFailure(home.ctx, reading.error()));
  return std::move(reading).value();
}

std::vector<InstanceStatus> statusList(StatusReading& reading) {
  std::vector<InstanceStatus> list;
  list.reserve(reading.instances.size());
  for (InstanceState& instance : reading.instances) {
    const bool running = instance.state.running;
    list.push_back({std::move(instance.name), running, running ? instance.state.pid : 0, instance.state.heldBy});
  }
  return list;
}

}  // namespace

Dto HomeEvent::ListInstanceStatus() {
  Result<StatusReading, Dto> reading = readStatus(*this);
  if (!reading) return std::move(reading).error();
  if (reading->instances.empty()) return success();
  return success(jsonData(statusList(*reading)));
}

Dto HomeEvent::InstanceStatusChanges(std::uint64_t since) {
  Result<StatusReading, Dto> reading = readStatus(*this);
  if (!reading) return std::move(reading).error();
  StatusChanges changes;
  changes.version = reading->version;
  changes.changed = reading->version != since;
  changes.listVersion = reading->listVersion;
  if (changes.changed) changes.list = statusList(*reading);
  return success(jsonData(changes));
}

void sendStatusChanges(HomeEvent& home, std::chrono::milliseconds interval) {
  auto sent = std::make_shared<std::uint64_t>(0);
  Repeat(home.ctx, interval, [&home, sent] {
    // A workspace that cannot be read now is told of by the page's own calls; nothing is sent.
    Result<StatusReading, Dto> reading = readStatus(home);
    if (!reading) return;
    for (const EndedAtOnce& ended : reading->endedAtOnce) {
      if (!home.launches->claimEndTold(ended.profileDir, ended.pid)) continue;
      nlohmann::ordered_json told;
      told["name"] = ended.name;
      told["msg"] = ended.text;
      std::string text;
      appendValue(text, jsonData(std::move(told)));
      Emit(home.ctx, kEndedAtOnceEvent, text);
    }
    if (reading->version == *sent) return;
    *sent = reading->version;
    StatusChanges changes;
    changes.version = reading->version;
    changes.changed = true;
    changes.listVersion = reading->listVersion;
    changes.list = statusList(*reading);
    std::string data;
    appendValue(data, jsonData(changes));
    Emit(home.ctx, kStatusEvent, data);
  });
}

Dto HomeEvent::StopInstance(std::string name) {
  Outcome<InstanceTarget> at = findInstance(*this, name);
  if (!at) return answerOf(std::move(at).error());
  const BrowserState state = stateOf(*this, at->profileDir);
  if (std::optional<Dto> refused = refusedWhileOccupied(state)) return std::move(*refused);
  if (!state.running) return failure(kNotRunning);
  if (std::optional<Dto> failed = stopRunning(*this, name, *at, state.pid)) return std::move(*failed);
  return success();
}

namespace {

Dto restartInstance(HomeEvent& home, std::string name, bool force) {
  Outcome<InstanceTarget> at = findInstance(home, name);
  if (!at) return answerOf(std::move(at).error());
  const BrowserState state = stateOf(home, at->profileDir);
  // An occupied profile is neither stopped nor started again.
  if (std::optional<Dto> refused = refusedWhileOccupied(state)) return std::move(*refused);
  if (state.running) {
    // What would refuse the start (its settings, a program of the other family than the type's,
    // a profile that a newer browser wrote) refuses the restart before the browser is stopped:
    // the command a start makes is made first.
    if (Dto command = home.GetInstanceCommand(name); !command.IsSuccess()) return command;
    if (const Result<WorkspaceConf> conf = readWorkspaceConf(at->workspace.name); conf && !force) {
      if (std::optional<Dto> refused = refusedAsNewer(home, *at, *conf)) return std::move(*refused);
    }
    if (std::optional<Dto> failed = stopRunning(home, name, *at, state.pid)) return std::move(*failed);
  }
  return force ? home.ForceStartInstance(std::move(name)) : home.StartInstance(std::move(name));
}

}  // namespace

Dto HomeEvent::RestartInstance(std::string name) { return restartInstance(*this, std::move(name), false); }

Dto HomeEvent::ForceRestartInstance(std::string name) { return restartInstance(*this, std::move(name), true); }

Dto HomeEvent::DeleteInstance(std::string name) { return removeInstance(*this, name, Removal::ToTrash); }

Dto HomeEvent::PurgeInstance(std::string name) { return removeInstance(*this, name, Removal::ForGood); }

Dto HomeEvent::RenameInstance(std::string name, std::string newName) {
  if (!isValidNewName(newName)) return failure(kInvalidName);
  Outcome<InstanceTarget> at = findInstance(*this, name);
  if (!at) return answerOf(std::move(at).error());
  if (std::optional<Dto> refused = refusedWhileHeld(stateOf(*this, at->profileDir))) return std::move(*refused);
  const std::string target = *childPath(at->workspace.dir, newName);
  if (platform::exists(target)) return failure(kInstanceExists);
  // The local rename comes first: it can always be undone, where a move on the server back might
  // not (the server gone meanwhile). A shared instance's folder on the server follows it, and a
  // refusal there puts the profile back.
  const auto putBack = [&] {
    if (const Result<void> back = platform::renameNoReplace(target, at->profileDir); !back) {
      logFailure(ctx, kRenameFailed, back.error());
      return false;
    }
    return true;
  };
  const Followed followed = followedBySettings(
      ctx, *at,
      [&]() -> std::optional<Dto> {
        LogInfo(ctx, "修改实例: " + name + " -> " + newName);
        if (const Result<void> renamed = platform::renameNoReplace(at->profileDir, target); !renamed) {
          if (renamed.error().err == EEXIST) return failure(kInstanceExists);
          return cannotAnswer(ctx, kRenameFailed, renamed.error());
        }
        if (Outcome<void> refused = sharedRename(*this, *at, newName); !refused) {
          putBack();
          return answerOf(std::move(refused).error());
        }
        return std::nullopt;
      },
      [&](SettingsFile& file) {
        moveRecordLocked(ctx, at->workspace.dir, name, newName);
        // The settings follow the new name; whatever an earlier instance of that name left goes.
        const bool stale = file.instances.erase(newName) > 0;
        const auto own = file.instances.find(name);
        if (own == file.instances.end()) return stale;
        file.instances[newName] = std::move(own->second);
        file.instances.erase(name);
        return true;
      });
  if (followed.refused) return *followed.refused;
  if (followed.notSaved) {
    // The profile goes back where its settings still are.
    Dto refused = cannotAnswer(ctx, kSettingsNotSaved, *followed.notSaved, Reason::InMessage);
    if (putBack()) {
      moveRecord(ctx, at->workspace.dir, newName, name);
      // The server's folder goes back with it.
      InstanceTarget renamed = *at;
      renamed.name = newName;
      renamed.profileDir = target;
      if (const Outcome<void> stuck = sharedRename(*this, renamed, name); !stuck) {
        LogError(ctx, "共享文件夹中的实例未能改回: " + newName + " -> " + name + ": " + stuck.error().message);
      }
    }
    return refused;
  }
  followSharedRename(*this, *at, newName);
  launches->forget(at->profileDir);
  renameInstanceLauncher(ctx, *at, newName);
  renameInstanceRules(ctx, *at, newName);
  return success();
}

Dto HomeEvent::GetInstanceDebugAddress(std::string name) {
  Outcome<InstanceTarget> at = findInstance(*this, name);
  if (!at) return answerOf(std::move(at).error());
  const Result<WorkspaceConf> conf = readWorkspaceConf(at->workspace.name);
  if (!conf) return cannotAnswer(ctx, kRecordUnreadable, conf.error());
  const Result<LaunchSettings> settings = instanceSettings(at->workspace.dir, name);
  if (!settings) return settingsFailure(ctx, {SettingsFailure::Unreadable, settings.error()});
  if (!settings->automation || portFileName(conf->BrowserType).empty()) return failure(kNoAutomation);

  const auto giveUp = std::chrono::steady_clock::now() + kDebugAddressWait;
  for (;;) {
    // Asked again each time: the browser may end while it is awaited, or hand over to a
    // process of its own (a browser's first start in a profile may start itself again).
    const BrowserState state = stateOf(*this, at->profileDir);
    if (!state.running) {
      // A process this service has just started may not show its arguments yet, while it is
      // still being executed: it is awaited as long as it lives.
      const int launched = launches->pidFor(at->profileDir);
      if (launched == 0 || !platform::processRunning(launched)) return failure(kNotRunning);
    } else if (const Result<std::vector<std::string>> arguments = platform::processArguments(state.pid);
               arguments && !arguments->empty() && !startedWithAutomation(*arguments)) {
      // A browser started before automation was turned on opens no port.
      return failure(kNoAutomation);
    }
    // The file is there once the port listens; one left by a browser started elsewhere may
    // name a port that no longer does.
    if (const Result<std::optional<std::string>> content =
            platform::readFileInside(at->profileDir, portFileName(conf->BrowserType), kMaxPortFileBytes);
        content && *content) {
      if (const std::optional<DebugAddress> address = parsePortFile(conf->BrowserType, **content);
          address && platform::acceptsConnections(address->host, address->port)) {
        return success(jsonData(*address));
      }
    }
    if (std::chrono::steady_clock::now() >= giveUp) return failure(kNoDebugAddress);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace lumoset
