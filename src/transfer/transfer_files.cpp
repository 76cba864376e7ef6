#include "transfer/transfer_files.h"

#include <string>
#include <utility>

#include "platform/data_home.h"
#include "service/answers.h"
#include "service/session.h"
#include "service/targets.h"

namespace lumoset {
namespace {

// What the dialogs show: the archives this program writes, and tar files with zstd.
constexpr char kArchiveSuffix[] = ".lumoset-profile";

FileFilter archiveFilter() { return {"Lumoset 实例存档", FileFilter::Kind::Pattern, "*.lumoset-profile;*.tar.zst"}; }

ChosenFile chosenFile(Context ctx, OpenDialogRequest request) {
  if (const Result<std::string> home = platform::homeDirectory()) request.defaultDirectory = *home;
  DialogResult chosen = OpenFileDialog(ctx, std::move(request));
  if (!chosen.ok) {
    // Closing the dialog is how the user changes their mind: nothing to tell but the log.
    LogInfo(ctx, std::string(kNoFileChosen) + ": " + chosen.error);
    return {};
  }
  return {std::move(chosen.path)};
}

}  // namespace

ChosenFile::operator Value() const {
  if (!path) return {};
  return *path;
}

Outcome<ChosenFile> chooseExportFile(const Session& session, const std::string& name) {
  const Outcome<InstanceTarget> target = instanceTarget(session, name, Presence::Required, Presence::Required);
  if (!target) return fail(target.error());
  OpenDialogRequest request;
  request.save = true;
  request.title = "导出实例";
  request.defaultFilename = name + kArchiveSuffix;
  request.filters = {archiveFilter()};
  return chosenFile(session.ctx, std::move(request));
}

Outcome<ChosenFile> chooseImportFile(const Session& session) {
  OpenDialogRequest request;
  request.title = "导入实例";
  request.filters = {archiveFilter(), {"所有文件", FileFilter::Kind::Pattern, "*"}};
  return chosenFile(session.ctx, std::move(request));
}

}  // namespace lumoset
