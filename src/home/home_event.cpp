/*
 * Turns the results of file, browser look-up and dialog calls into the Dto answers for workspaces
 * and their browser. Two records are kept apart: the application configuration holds the chosen
 * workspace and a browser path, while a workspace's own record holds its browser path and type.
 * Default-browser detection feeds both, since AddWorkspace puts the path found into a new record
 * and LoadBrowserConf saves it in the application configuration. LoadCurrWorkspaceConf, SelectPath
 * and ChangeBrowserType resolve the current workspace before they touch its record, and answer its
 * refusal when that fails.
 */
#include "home/home_event.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bracket_list.h"
#include "browser/automation.h"
#include "browser/browser_type.h"
#include "browser/default_browser.h"
#include "platform/browser_lookup.h"
#include "platform/directories.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/launch.h"
#include "platform/paths.h"
#include "service/answers.h"
#include "service/targets.h"
#include "store/conf.h"
#include "store/data_dir.h"
#include "store/names.h"

namespace lumoset {

Dto defaultBrowserAnswer(platform::BrowserLookup& lookup, std::ostream& console) {
  // Not const, so that the path can be moved out on success. On failure stopped refers into found,
  // which must therefore outlive the switch.
  Result<std::string, ErrorOf<SearchFailure>> found = findDefaultBrowserPath(lookup, console);
  if (found) return success(std::move(found).value());
  const ErrorOf<SearchFailure>& stopped = found.error();
  switch (stopped.kind) {
    case SearchFailure::Unopened:
      return failure(std::string(kOpenFailed) + stopped.error.path, errorValue(stopped.error));
    case SearchFailure::IdUnreadable:
      return failure(std::string(kIdUnreadable) + stopped.error.path, errorValue(stopped.error));
    case SearchFailure::CommandUnreadable:
      return failure(std::string(kCommandUnreadable) + stopped.error.path, errorValue(stopped.error));
    // Here the look-up found a command without a token, so the answer after the switch names no
    // path and carries no error value.
    case SearchFailure::EmptyCommand: break;
  }
  return failure(kEmptyDefaultCommand);
}

// ---- workspaces ----

Dto HomeEvent::ListWorkspace() {
  Listing listing = GetWorkspaceDirs();
  if (!listing) return listingFailure(ctx, listing.error());
  return success(std::move(listing).value());
}

Dto HomeEvent::AddWorkspace(std::string name) {
  // Refused before the line that names it.
  if (!isValidNewName(name)) return failure(kInvalidName);
  LogInfo(ctx, "创建工作空间: " + name);

  const Outcome<WorkspaceTarget> target = workspaceTarget(ctx, name, Presence::New);
  if (!target) return answerOf(target.error());
  const std::string& path = target->dir;
  // Tested before the directory is made, so a taken name gets its own message and an existing
  // workspace never reaches the removal further down.
  if (platform::exists(path)) return failure(kWorkspaceExists);
  if (const Result<void> made = platform::makeDirectory(path); !made) {
    return failure(kWorkspaceNotCreated, errorValue(made.error()));
  }

  LogInfo(ctx, "创建工作空间成功: " + name);
  LogInfo(ctx, "创建默认配置文件: " + name);
  WorkspaceConf conf;
  conf.Workspace = name;
  // A failed look-up does not stop the creation: browser path and type then stay empty in the new
  // record.
  const Dto found = GetDefaultBrowserPath();
  if (found.IsSuccess()) {
    if (const auto* browserPath = std::get_if<std::string>(&found.Data)) {
      conf.BrowserPath = *browserPath;
      conf.BrowserType = browserTypeFromPath(*browserPath);
    }
  }
  LogInfo(ctx, "默认配置: BrowserPath -> " + conf.BrowserPath + ", BrowserType -> " + conf.BrowserType +
                   ", Workspace -> " + conf.Workspace);

  const Result<void> written = WriteToFile(conf);
  if (!written) {
    // A workspace without its record would be unusable: take back the directory just made.
    static_cast<void>(platform::removeEmptyDirectory(path));
    return cannotAnswer(ctx, kSaveFailed, written.error());
  }
  return success();
}

Dto HomeEvent::GetCurrWorkspace() { return success(appConfCopy().LastWorkspace); }

Dto HomeEvent::SetCurrentWorkspace(std::string name) {
  // The empty name chooses none.
  if (!isValidWorkspaceOrNone(name)) return failure(kInvalidName);
  const Result<void> written = SetWorkSpace(std::move(name));
  // The failure is only logged and the page still gets success, because the new choice holds in
  // memory for this run.
  if (!written) logFailure(ctx, kSaveFailed, written.error());
  return success(std::string());
}

Dto HomeEvent::LoadCurrWorkspaceConf() {
  const Outcome<WorkspaceTarget> target = currentTarget(*this, Presence::Unchecked);
  if (!target) return answerOf(target.error());
  Result<WorkspaceConf> read = readWorkspaceConf(target->name);
  if (!read) return cannotAnswer(ctx, kRecordUnreadable, read.error());
  return success(std::move(read).value());
}

// ---- the browser ----

Dto HomeEvent::LoadBrowserConf() {
  // Three sources are tried in order: the saved path, the desktop's default browser, then the
  // user's pick in the dialog. A saved path is answered without any look-up.
  const AppConf conf = appConfCopy();
  if (!conf.Path.empty()) return success(conf.Path);

  Dto answer = GetDefaultBrowserPath();
  if (!answer.IsSuccess()) answer = SelectPath("");
  if (!answer.IsSuccess()) return answer;

  if (const auto* path = std::get_if<std::string>(&answer.Data)) {
    // Once saved, the path is found by the check at the top of the next call. A path that came
    // through SelectPath is by now in the workspace's record too; a detected default is stored
    // only here.
    const Result<void> written = SetPath(*path);
    if (!written) logFailure(ctx, kSaveFailed, written.error());
  }
  return answer;
}

Dto HomeEvent::GetDefaultBrowserPath() {
  const std::unique_ptr<platform::BrowserLookup> lookup = platform::makeBrowserLookup();
  Dto answer = defaultBrowserAnswer(*lookup, std::cout);
  // The Dto carries no kind of failure, so this case is recognised by its message, which must stay
  // different from the other failure messages.
  if (answer.Msg == kEmptyDefaultCommand) LogError(ctx, answer.Msg);
  return answer;
}

Dto HomeEvent::SelectPath(std::string path) {
  OpenDialogRequest request;
  if (path.empty()) {
    request.defaultDirectory = ".";
  } else {
    request.defaultDirectory = platform::directoryPart(path);
    request.defaultFilename = platform::lastElement(path);
  }
  request.filters = {FileFilter::programs("可执行程序")};

  const DialogResult chosen = OpenFileDialog(ctx, request);
  if (!chosen.ok) {
    // Only the text is set, without error number or step, so errorValue makes a message error of
    // it, written as {}.
    Error notChosen;
    notChosen.text = chosen.error;
    return failure(kNoFileChosen, errorValue(notChosen));
  }

  // The target serves only as a check, since SetBrowserPath finds the record itself. It runs after
  // the dialog, so a refused workspace leaves the chosen path unsaved.
  if (const Outcome<WorkspaceTarget> target = currentTarget(*this, Presence::Unchecked); !target) {
    return answerOf(target.error());
  }
  const auto change = SetBrowserPath(chosen.path);
  if (!change) return changeFailure(ctx, change.error());
  return success(chosen.path);
}

Dto HomeEvent::ChangeBrowserType(std::string type) {
  if (const Outcome<WorkspaceTarget> target = currentTarget(*this, Presence::Unchecked); !target) {
    return answerOf(target.error());
  }
  const auto change = SetBrowserType(std::move(type));
  if (!change) return changeFailure(ctx, change.error());
  return success(std::string());
}

}  // namespace lumoset
