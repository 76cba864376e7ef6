// Renaming and deleting workspaces, each with all its instances, never while one of them runs;
// the instances' launchers and link rules follow.
#include <optional>
#include <string>
#include <utility>

#include "browser/browser_state.h"
#include "home/home_event.h"
#include "instances/held_profile.h"
#include "launchers/launchers.h"
#include "links/link_rules.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "service/answers.h"
#include "service/deletion.h"
#include "service/targets.h"
#include "store/data_dir.h"
#include "store/names.h"

namespace lumoset {
namespace {

// The words of removing a workspace's directory.
constexpr RemovalWords kWorkspaceRemoval{
    "删除工作空间: ", "永久删除工作空间: ", "工作空间已移到回收站: ", "永久删除工作空间成功: ", kWorkspaceNotDeleted};

// The answer refusing to touch the workspace while a browser runs on one of its instances,
// by the same probe as the instances' status; nullopt when none runs.
std::optional<Dto> refuseWhileRunning(const HomeEvent& home, const WorkspaceTarget& at) {
  const Result<std::vector<std::string>> instances = platform::listDirectories(at.dir);
  if (!instances) return cannotAnswer(home.ctx, kListingFailed, instances.error());
  for (const std::string& name : *instances) {
    const std::string profileDir = *childPath(at.dir, name);
    const BrowserState state = probeProfile(profileDir, home.launches->pidFor(profileDir));
    if (state.running) return failure(kWorkspaceRunning);
    if (std::optional<Dto> refused = refusedWhileOccupied(state)) return refused;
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
Dto removeWorkspace(const HomeEvent& home, const std::string& name, Removal how) {
  const Outcome<WorkspaceTarget> at = workspaceTarget(home.ctx, name, Presence::Required);
  if (!at) return answerOf(at.error());
  if (std::optional<Dto> refused = refuseWhileRunning(home, *at)) return std::move(*refused);
  releaseStatusWatch(home);
  const RemovalOf removal{how, kWorkspaceRemoval, name, at->dir};
  if (std::optional<Dto> failed = removeDirectory(home.ctx, removal)) return std::move(*failed);
  afterRemoval(home.ctx, name);
  logRemoved(home.ctx, removal);
  dropWorkspaceLaunchers(home.ctx, *at);
  dropWorkspaceRules(home.ctx, *at);
  return success();
}

}  // namespace

Dto HomeEvent::RenameWorkspace(std::string name, std::string newName) {
  if (!isValidNewName(newName)) return failure(kInvalidName);
  const Outcome<WorkspaceTarget> at = workspaceTarget(ctx, name, Presence::Required);
  if (!at) return answerOf(at.error());
  if (platform::exists(*childPath(at->dataDir, newName))) return failure(kWorkspaceExists);
  if (std::optional<Dto> refused = refuseWhileRunning(*this, *at)) return std::move(*refused);

  releaseStatusWatch(*this);
  LogInfo(ctx, "重命名工作空间: " + name + " -> " + newName);
  if (const auto renamed = renameWorkspace(name, newName); !renamed) {
    const ErrorOf<RenameFailure>& failed = renamed.error();
    if (failed.kind == RenameFailure::Exists) return failure(kWorkspaceExists);
    return cannotAnswer(ctx, failed.kind == RenameFailure::RecordFailed ? kSaveFailed : kWorkspaceNotRenamed,
                        failed.error);
  }
  if (appConfCopy().LastWorkspace == name) {
    if (const Result<void> written = SetWorkSpace(newName); !written) logFailure(ctx, kSaveFailed, written.error());
  }
  renameWorkspaceLaunchers(ctx, *at, newName);
  renameWorkspaceRules(ctx, *at, newName);
  return success();
}

Dto HomeEvent::DeleteWorkspace(std::string name) { return removeWorkspace(*this, name, Removal::ToTrash); }

Dto HomeEvent::PurgeWorkspace(std::string name) { return removeWorkspace(*this, name, Removal::ForGood); }

}  // namespace lumoset
