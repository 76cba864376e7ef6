// Renaming and deleting workspaces, each with all its instances, never while one of them runs.
#include <optional>
#include <string>
#include <utility>

#include "browser/browser_state.h"
#include "service/home_event.h"
#include "service/answers.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/removal.h"
#include "platform/trash.h"
#include "store/names.h"
#include "store/data_dir.h"

namespace lumoset {
namespace {

// A workspace found on disk.
struct WorkspaceAt {
  std::string dataDir;
  std::string dir;
};

// Finds the named workspace, or the answer that says why not.
Result<WorkspaceAt, Dto> findWorkspace(Context ctx, const std::string& name) {
  if (!isValidName(name)) return fail(failure(kInvalidName));
  const Result<std::string> dataDir = GetDataDir();
  if (!dataDir) return fail(cannotAnswer(ctx, kDataDirUnusable, dataDir.error()));
  WorkspaceAt found{*dataDir, *childPath(*dataDir, name)};
  if (!platform::isDirectory(found.dir)) return fail(failure(kWorkspaceMissing));
  return found;
}

// The answer refusing to touch the workspace while a browser runs on one of its instances,
// by the same probe as the instances' status; nullopt when none runs.
std::optional<Dto> refuseWhileRunning(const HomeEvent& home, const WorkspaceAt& at) {
  const Result<std::vector<std::string>> instances = platform::listDirectories(at.dir);
  if (!instances) return cannotAnswer(home.ctx, kListingFailed, instances.error());
  for (const std::string& name : *instances) {
    const std::string profileDir = *childPath(at.dir, name);
    if (probeProfile(profileDir, home.launches->pidFor(profileDir)).running) return failure(kWorkspaceRunning);
  }
  return std::nullopt;
}

// After a workspace is gone: when it was the current one, the first that is left becomes
// current, or none when none is left.
void afterRemoval(Context ctx, const std::string& name) {
  if (appConfCopy().LastWorkspace != name) return;
  const Listing left = GetWorkspaceDirs();
  const std::string next = left && !left->empty() ? left->front() : std::string();
  if (const Result<void> written = SetWorkSpace(next); !written) {
    LogError(ctx, std::string(kSaveFailed) + ": " + written.error().text);
  }
}

}  // namespace

Dto HomeEvent::RenameWorkspace(std::string name, std::string newName) {
  if (!isValidName(newName)) return failure(kInvalidName);
  const Result<WorkspaceAt, Dto> at = findWorkspace(ctx, name);
  if (!at) return at.error();
  if (platform::exists(*childPath(at->dataDir, newName))) return failure(kWorkspaceExists);
  if (std::optional<Dto> refused = refuseWhileRunning(*this, *at)) return std::move(*refused);

  LogInfo(ctx, "重命名工作空间: " + name + " -> " + newName);
  if (const auto renamed = renameWorkspace(name, newName); !renamed) {
    const ErrorOf<RenameFailure>& failed = renamed.error();
    if (failed.kind == RenameFailure::Exists) return failure(kWorkspaceExists);
    const char* msg = failed.kind == RenameFailure::RecordFailed ? kSaveFailed : kWorkspaceNotRenamed;
    LogError(ctx, std::string(msg) + ": " + failed.error.text);
    return failure(msg, errorValue(failed.error));
  }
  if (appConfCopy().LastWorkspace == name) {
    if (const Result<void> written = SetWorkSpace(newName); !written) {
      LogError(ctx, std::string(kSaveFailed) + ": " + written.error().text);
    }
  }
  return success();
}

Dto HomeEvent::DeleteWorkspace(std::string name) {
  const Result<WorkspaceAt, Dto> at = findWorkspace(ctx, name);
  if (!at) return at.error();
  if (std::optional<Dto> refused = refuseWhileRunning(*this, *at)) return std::move(*refused);

  LogInfo(ctx, "删除工作空间: " + name);
  if (const Result<void> trashed = platform::moveToTrash(at->dir); !trashed) {
    const char* msg = platform::trashUnavailable(trashed.error()) ? kNoTrash : kWorkspaceNotDeleted;
    LogError(ctx, std::string(msg) + ": " + trashed.error().text);
    return failure(msg, errorValue(trashed.error()));
  }
  afterRemoval(ctx, name);
  LogInfo(ctx, "工作空间已移到回收站: " + name);
  return success();
}

Dto HomeEvent::PurgeWorkspace(std::string name) {
  const Result<WorkspaceAt, Dto> at = findWorkspace(ctx, name);
  if (!at) return at.error();
  if (std::optional<Dto> refused = refuseWhileRunning(*this, *at)) return std::move(*refused);

  LogInfo(ctx, "永久删除工作空间: " + name);
  if (const Result<void> removed = platform::removeTree(at->dir); !removed) {
    // What was left is named in the message: the user has to see it to clear it up.
    LogError(ctx, std::string(kWorkspaceNotDeleted) + ": " + removed.error().text);
    return failure(std::string(kWorkspaceNotDeleted) + ": " + removed.error().text, errorValue(removed.error()));
  }
  afterRemoval(ctx, name);
  LogInfo(ctx, "永久删除工作空间成功: " + name);
  return success();
}

}  // namespace lumoset
