// The instances' lifecycle: stop, restart, delete and rename (the other features follow
// through the hooks).
#include "instances/instance_lifecycle.h"

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "browser/browser_state.h"
#include "browser/browser_stop.h"
#include "instances/held_profile.h"
#include "instances/hooks.h"
#include "instances/instance_command.h"
#include "instances/instance_records.h"
#include "instances/instances.h"
#include "instances/profile_version_check.h"
#include "platform/files.h"
#include "platform/removal.h"
#include "service/answers.h"
#include "service/deletion.h"
#include "service/targets.h"
#include "store/conf.h"
#include "store/names.h"
#include "store/settings_store.h"

namespace lumoset {
namespace {

// The words of removing an instance's profile.
constexpr RemovalWords kInstanceRemoval{
    "删除实例: ", "永久删除实例: ", "实例已移到回收站: ", "永久删除实例成功: ", Fault::DeleteFailed};

// Finds the named instance of the workspace the session acts on, or the failure that says why
// not.
Outcome<InstanceTarget> findInstance(const Session& session, const std::string& name) {
  return instanceTarget(session, name, Presence::Required);
}

BrowserState stateOf(const Session& session, const std::string& profileDir) {
  return probeProfile(profileDir, session.launches->pidFor(profileDir));
}

// Ends the browser of a running instance; the failure when it cannot.
Outcome<void> stopRunning(Session& session, const std::string& name, const InstanceTarget& at, int pid) {
  LogInfo(session.ctx, "停止实例: " + name + ", 进程: " + std::to_string(pid));
  // The browser's type says how it is asked to quit; a record that cannot be read leaves the
  // request every program knows.
  const Result<WorkspaceConf> conf = readWorkspaceConf(at.workspace.name);
  if (const Result<void> stopped = stopBrowser(pid, conf ? conf->BrowserType : std::string()); !stopped) {
    return fail(cannotDo(session.ctx, Fault::StopFailed, stopped.error()));
  }
  session.launches->forget(at.profileDir);
  LogInfo(session.ctx, "停止实例成功: " + name);
  return {};
}

// What came of a step that moves an instance's profile away and of its launch settings.
struct Followed {
  std::optional<Failure> refused;  // nothing was done (the settings cannot be read), or the step failed
  std::optional<Error> notSaved;   // the step was done; the settings could not be written after it
};

// Takes the step (it moves the profile away, answering its failure) under the change lock of
// the workspace's launch settings, then lets the instance's entry follow through edit, which
// answers whether it changed the file. When the settings cannot be read, nothing is done: the
// file is never replaced by one that lost the other instances' settings.
Followed followedBySettings(Context ctx, const InstanceTarget& at, const std::function<Outcome<void>()>& step,
                            const std::function<bool(SettingsFile&)>& edit) {
  Followed out;
  bool done = false;
  const auto changed = changeSettings(at.workspace.dir, [&](SettingsFile& file) {
    Outcome<void> taken = step();
    if (!taken) {
      out.refused = std::move(taken).error();
      return false;
    }
    done = true;
    return edit(file);
  });
  if (!changed) {
    if (done)
      out.notSaved = changed.error().error;
    else
      out.refused = settingsFailed(ctx, changed.error());
  }
  return out;
}

// Removes the instance's profile, to the trash or for good, once its browser is stopped, and
// its entry from the settings.
Outcome<void> removeInstance(Session& session, const std::string& name, Removal how) {
  const Context ctx = session.ctx;
  const Outcome<InstanceTarget> at = findInstance(session, name);
  if (!at) return fail(at.error());
  if (std::optional<Failure> refused = heldRefusal(stateOf(session, at->profileDir))) return fail(std::move(*refused));
  // The parts that take part agree before the profile goes to the trash; a deletion for good
  // follows one they agreed to already.
  if (how == Removal::ToTrash) {
    if (Outcome<void> agreed = askDeleting(session, *at); !agreed) return agreed;
  }
  const RemovalOf removal{how, kInstanceRemoval, name, at->profileDir};
  const Followed followed = followedBySettings(
      ctx, *at,
      [&]() -> Outcome<void> {
        if (std::optional<Failure> failed = removeDirectory(ctx, removal)) return fail(std::move(*failed));
        return {};
      },
      [&](SettingsFile& file) {
        dropRecordLocked(ctx, at->workspace.dir, name);
        return file.instances.erase(name) > 0;
      });
  if (followed.refused) return fail(*followed.refused);
  // The instance is gone all the same; a new one of its name would find the old entry.
  if (followed.notSaved) logFailure(ctx, kSettingsNotSaved, *followed.notSaved);
  session.launches->forget(at->profileDir);
  logRemoved(ctx, removal);
  tellDeleted(session, *at);
  return {};
}

Outcome<void> restarted(Session& session, const std::string& name, bool force) {
  const Outcome<InstanceTarget> at = findInstance(session, name);
  if (!at) return fail(at.error());
  const BrowserState state = stateOf(session, at->profileDir);
  // An occupied profile is neither stopped nor started again.
  if (std::optional<Failure> refused = occupiedRefusal(state)) return fail(std::move(*refused));
  if (state.running) {
    // What would refuse the start (its settings, a program of the other family than the type's,
    // a profile that a newer browser wrote) refuses the restart before the browser is stopped:
    // the command a start makes is made first.
    if (const Outcome<std::vector<std::string>> command = instanceCommand(session, name); !command) {
      return fail(command.error());
    }
    if (const Result<WorkspaceConf> conf = readWorkspaceConf(at->workspace.name); conf && !force) {
      if (std::optional<Failure> refused = refusedAsNewer(session, *at, *conf)) return fail(std::move(*refused));
    }
    if (Outcome<void> stopped = stopRunning(session, name, *at, state.pid); !stopped) return stopped;
  }
  return force ? forceStartInstance(session, name) : startInstance(session, name);
}

}  // namespace

Outcome<void> stopInstance(Session& session, const std::string& name) {
  const Outcome<InstanceTarget> at = findInstance(session, name);
  if (!at) return fail(at.error());
  const BrowserState state = stateOf(session, at->profileDir);
  if (std::optional<Failure> refused = occupiedRefusal(state)) return fail(std::move(*refused));
  if (!state.running) return refuse(Fault::NotRunning);
  return stopRunning(session, name, *at, state.pid);
}

Outcome<void> restartInstance(Session& session, const std::string& name) { return restarted(session, name, false); }

Outcome<void> forceRestartInstance(Session& session, const std::string& name) { return restarted(session, name, true); }

Outcome<void> deleteInstance(Session& session, const std::string& name) {
  return removeInstance(session, name, Removal::ToTrash);
}

Outcome<void> purgeInstance(Session& session, const std::string& name) {
  return removeInstance(session, name, Removal::ForGood);
}

Outcome<void> renameInstance(Session& session, const std::string& name, const std::string& newName) {
  const Context ctx = session.ctx;
  if (!isValidNewName(newName)) return refuse(Fault::InvalidName);
  const Outcome<InstanceTarget> at = findInstance(session, name);
  if (!at) return fail(at.error());
  if (std::optional<Failure> refused = heldRefusal(stateOf(session, at->profileDir))) return fail(std::move(*refused));
  const std::string target = *childPath(at->workspace.dir, newName);
  if (platform::exists(target)) return refuse(Fault::InstanceExists);
  // The local rename comes first: it can always be undone, where a part's change elsewhere
  // might not be (a server gone meanwhile). The parts that take part follow it, and a refusal
  // there puts the profile back.
  const auto putBack = [&] {
    if (const Result<void> back = platform::renameNoReplace(target, at->profileDir); !back) {
      logFailure(ctx, kRenameFailed, back.error());
      return false;
    }
    return true;
  };
  const Followed followed = followedBySettings(
      ctx, *at,
      [&]() -> Outcome<void> {
        LogInfo(ctx, "修改实例: " + name + " -> " + newName);
        if (const Result<void> renamed = platform::renameNoReplace(at->profileDir, target); !renamed) {
          if (renamed.error().err == EEXIST) return refuse(Fault::InstanceExists);
          return fail(cannotDo(ctx, Fault::RenameFailed, renamed.error()));
        }
        if (Outcome<void> agreed = askRenaming(session, *at, newName); !agreed) {
          putBack();
          return agreed;
        }
        return {};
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
  if (followed.refused) return fail(*followed.refused);
  if (followed.notSaved) {
    // The profile goes back where its settings still are.
    Failure refused = cannotDo(ctx, Fault::SettingsNotSaved, *followed.notSaved, Reason::InMessage);
    if (putBack()) {
      moveRecord(ctx, at->workspace.dir, newName, name);
      // The parts' changes go back with it.
      InstanceTarget renamed = *at;
      renamed.name = newName;
      renamed.profileDir = target;
      if (const Outcome<void> stuck = askRenaming(session, renamed, name); !stuck) {
        LogError(ctx, "共享文件夹中的实例未能改回: " + newName + " -> " + name + ": " + stuck.error().message);
      }
    }
    return fail(std::move(refused));
  }
  session.launches->forget(at->profileDir);
  tellRenamed(session, *at, newName);
  return {};
}

}  // namespace lumoset
