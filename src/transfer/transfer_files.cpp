// Choosing the file an instance is exported to or imported from, in the native dialogs.
#include <string>

#include "home/home_event.h"
#include "platform/data_home.h"
#include "service/answers.h"
#include "service/targets.h"

namespace lumoset {
namespace {

// What the dialogs show: the archives this program writes, and tar files with zstd.
constexpr char kArchiveSuffix[] = ".lumoset-profile";

FileFilter archiveFilter() { return {"Lumoset 实例存档", FileFilter::Kind::Pattern, "*.lumoset-profile;*.tar.zst"}; }

Dto chosenFile(Context ctx, OpenDialogRequest request) {
  if (const Result<std::string> home = platform::homeDirectory()) request.defaultDirectory = *home;
  const DialogResult chosen = OpenFileDialog(ctx, std::move(request));
  if (!chosen.ok) {
    // Closing the dialog is how the user changes their mind: nothing to tell but the log.
    LogInfo(ctx, std::string(kNoFileChosen) + ": " + chosen.error);
    return success();
  }
  return success(chosen.path);
}

}  // namespace

Dto HomeEvent::ChooseExportFile(std::string name) {
  const Outcome<InstanceTarget> target = instanceTarget(*this, name, Presence::Required, Presence::Required);
  if (!target) return answerOf(target.error());
  OpenDialogRequest request;
  request.save = true;
  request.title = "导出实例";
  request.defaultFilename = name + kArchiveSuffix;
  request.filters = {archiveFilter()};
  return chosenFile(ctx, std::move(request));
}

Dto HomeEvent::ChooseImportFile() {
  OpenDialogRequest request;
  request.title = "导入实例";
  request.filters = {archiveFilter(), {"所有文件", FileFilter::Kind::Pattern, "*"}};
  return chosenFile(ctx, std::move(request));
}

}  // namespace lumoset
