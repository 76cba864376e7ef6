#include "workspaces/workspace_lifecycle.h"

#include <optional>
#include <string>
#include <utility>

#include "browser/browser_state.h"
#include "instances/held_profile.h"
#include "instances/hooks.h"
#include "instances/instance_status.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "service/answers.h"
#include "service/deletion.h"
#include "service/targets.h"
#include "store/conf.h"
#include "store/data_dir.h"
#include "store/names.h"

namespace lumoset {
namespace {

// The words of removing a workspace's directory.
constexpr RemovalWords kWorkspaceRemoval{"删除工作空间: ", "永久删除工作空间: ", "工作空间已移到回收站: ",
                                         "永久删除工作空间成功: ", Fault::WorkspaceNotDeleted};

// The failure refusing to touch the workspace while a browser runs on one of its instances,
// by the same probe as the instances' status; nullopt when none runs.
std::optional<Failure> refusedWhileRunning(const Session& session, const WorkspaceTarget& at) {
  const Result<std::vector<std::string>> instances = platform::listDirectories(at.dir);
  if (!instances) return cannotDo(session.ctx, Fault::ListingFailed, instances.error());
  for (const std::string& name : *instances) {
    const std::string profileDir = *childPath(at.dir, name);
    const BrowserState state = probeProfile(profileDir, session.launches->pidFor(profileDir));
    if (state.running) return refuse(Fault::WorkspaceRunning).error;
    if (std::optional<Failure> refused = occupiedRefusal(state)) return refused;
  }
  return std::nullopt;
}

// After a workspace is gone: when it was the current one, the first that is left becomes
// current, or none when none is left.
void afterRemoval(Context ctx, const std::string& name) {
  if (appConfCopy().LastWorkspace != name) return;
  const Listing left = GetWorkspaceDirs();
  const std::string next = left && !left->empty() ? left->front() : std::string();
  if (const Result<void> written = SetWorkSpace(next); !written) logFailure(ctx, kSaveFailed, written.error());
}

// Removes the workspace with all its instances, to the trash or for good, once none of their
// browsers runs.
Outcome<void> removeWorkspace(Session& session, const std::string& name, Removal how) {
  const Outcome<WorkspaceTarget> at = workspaceTarget(session.ctx, name, Presence::Required);
  if (!at) return fail(at.error());
  if (std::optional<Failure> refused = refusedWhileRunning(session, *at)) return fail(std::move(*refused));
  releaseStatusWatch(session);
  const RemovalOf removal{how, kWorkspaceRemoval, name, at->dir};
  if (std::optional<Failure> failed = removeDirectory(session.ctx, removal)) return fail(std::move(*failed));
  afterRemoval(session.ctx, name);
  logRemoved(session.ctx, removal);
  tellWorkspaceDeleted(session, *at);
  return {};
}

}  // namespace

Outcome<void> renameWorkspace(Session& session, const std::string& name, const std::string& newName) {
  const Context ctx = session.ctx;
  if (!isValidNewName(newName)) return refuse(Fault::InvalidName);
  const Outcome<WorkspaceTarget> at = workspaceTarget(ctx, name, Presence::Required);
  if (!at) return fail(at.error());
  if (platform::exists(*childPath(at->dataDir, newName))) return refuse(Fault::WorkspaceExists);
  if (std::optional<Failure> refused = refusedWhileRunning(session, *at)) return fail(std::move(*refused));

  releaseStatusWatch(session);
  LogInfo(ctx, "重命名工作空间: " + name + " -> " + newName);
  if (const auto renamed = renameWorkspace(name, newName); !renamed) {
    const ErrorOf<RenameFailure>& failed = renamed.error();
    if (failed.kind == RenameFailure::Exists) return refuse(Fault::WorkspaceExists);
    return fail(cannotDo(ctx,
                         failed.kind == RenameFailure::RecordFailed ? Fault::SaveFailed : Fault::WorkspaceNotRenamed,
                         failed.error));
  }
  if (appConfCopy().LastWorkspace == name) {
    if (const Result<void> written = SetWorkSpace(newName); !written) logFailure(ctx, kSaveFailed, written.error());
  }
  tellWorkspaceRenamed(session, *at, newName);
  return {};
}

Outcome<void> deleteWorkspace(Session& session, const std::string& name) {
  return removeWorkspace(session, name, Removal::ToTrash);
}

Outcome<void> purgeWorkspace(Session& session, const std::string& name) {
  return removeWorkspace(session, name, Removal::ForGood);
}

}  // namespace lumoset
