#include "workspaces/workspaces.h"

#include <utility>

#include "browser/browser_type.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "service/answers.h"
#include "service/targets.h"
#include "store/data_dir.h"
#include "store/names.h"
#include "workspaces/browser_choice.h"

namespace lumoset {

Outcome<std::vector<std::string>> listWorkspaces(const Session& session) {
  Listing listing = GetWorkspaceDirs();
  if (!listing) return fail(listingFailed(session.ctx, listing.error()));
  return std::move(listing).value();
}

Outcome<void> addWorkspace(Session& session, const std::string& name) {
  const Context ctx = session.ctx;
  // Refused before the line that names it.
  if (!isValidNewName(name)) return refuse(Fault::InvalidName);
  LogInfo(ctx, "创建工作空间: " + name);

  const Outcome<WorkspaceTarget> target = workspaceTarget(ctx, name, Presence::New);
  if (!target) return fail(target.error());
  const std::string& path = target->dir;
  if (platform::exists(path)) return refuse(Fault::WorkspaceExists);
  if (const Result<void> made = platform::makeDirectory(path); !made) {
    return refuse(Fault::WorkspaceNotCreated, errorValue(made.error()));
  }

  LogInfo(ctx, "创建工作空间成功: " + name);
  LogInfo(ctx, "创建默认配置文件: " + name);
  WorkspaceConf conf;
  conf.Workspace = name;
  if (const Outcome<std::string> found = defaultBrowserPath(session)) {
    conf.BrowserPath = *found;
    conf.BrowserType = browserTypeFromPath(*found);
  }
  LogInfo(ctx, "默认配置: BrowserPath -> " + conf.BrowserPath + ", BrowserType -> " + conf.BrowserType +
                   ", Workspace -> " + conf.Workspace);

  const Result<void> written = WriteToFile(conf);
  if (!written) {
    // A workspace without its record would be unusable: take back the directory just made.
    static_cast<void>(platform::removeEmptyDirectory(path));
    return fail(cannotDo(ctx, Fault::SaveFailed, written.error()));
  }
  return {};
}

std::string currentWorkspaceName() { return appConfCopy().LastWorkspace; }

Outcome<void> setCurrentWorkspace(Session& session, std::string name) {
  // The empty name chooses none.
  if (!isValidWorkspaceOrNone(name)) return refuse(Fault::InvalidName);
  const Result<void> written = SetWorkSpace(std::move(name));
  if (!written) logFailure(session.ctx, kSaveFailed, written.error());
  return {};
}

Outcome<WorkspaceConf> loadWorkspaceConf(const Session& session) {
  const Outcome<WorkspaceTarget> target = currentTarget(session, Presence::Unchecked);
  if (!target) return fail(target.error());
  Result<WorkspaceConf> read = readWorkspaceConf(target->name);
  if (!read) return fail(cannotDo(session.ctx, Fault::RecordUnreadable, read.error()));
  return std::move(read).value();
}

}  // namespace lumoset
