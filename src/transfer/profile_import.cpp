// Importing from the browsers on this machine: the profiles found for this user, and an
// instance made of one of them by a copy that never changes the source.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/browser_family.h"
#include "browser/importable_profiles.h"
#include "browser/profile_files.h"
#include "home/home_event.h"
#include "instances/instance_records.h"
#include "instances/private_profile.h"
#include "platform/data_home.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/files_inside.h"
#include "platform/paths.h"
#include "platform/private_files.h"
#include "platform/removal.h"
#include "platform/tree_copy.h"
#include "service/answers.h"
#include "service/targets.h"
#include "store/conf.h"
#include "store/names.h"
#include "transfer/transfer_progress.h"

namespace lumoset {
namespace {

Result<ProfilePlaces> userPlaces() {
  const Result<std::string> home = platform::homeDirectory();
  if (!home) return fail(home.error());
  const Result<platform::AppDataFolders> appData = platform::appDataFolders();
  if (!appData) return fail(appData.error());
  return ProfilePlaces{*home, platform::configHomeVariable(), appData->local, appData->roaming};
}

// A Local State or Last Version larger than this is no browser's.
constexpr std::uint64_t kMaxUserDataFileBytes = 32ull << 20;

// The instance's Local State and Last Version beside its Default, from the source's, each read
// and written without following a link: one there (Last Version to a file of another user's
// that this one may read) is refused, and nothing of it reaches the instance.
Result<void> writeUserDataFiles(const ImportableProfile& profile, const std::string& into) {
  const Result<std::optional<std::string>> sourceState =
      platform::readFileInside(profile.userDataDir, "Local State", kMaxUserDataFileBytes);
  if (!sourceState) return fail(sourceState.error());
  const std::string state = localStateForDefault(sourceState->value_or(""), profile.directory, profile.name);
  if (Result<void> written = platform::replaceFileInside(into, "Local State", state); !written) return written;
  const Result<std::optional<std::string>> version =
      platform::readFileInside(profile.userDataDir, "Last Version", kMaxUserDataFileBytes);
  if (!version) return fail(version.error());
  if (!*version) return {};
  return platform::replaceFileInside(into, "Last Version", **version);
}

}  // namespace

Dto HomeEvent::ListImportableProfiles() {
  const Result<ProfilePlaces> places = userPlaces();
  if (!places) return cannotAnswer(ctx, kProfilesUnlisted, places.error());
  const std::vector<ImportableProfile> found = findImportableProfiles(*places);
  // None found is null, as the other listings answer it.
  if (found.empty()) return success();
  return success(jsonData(found));
}

Dto HomeEvent::ImportProfile(std::string path, std::string name) {
  const Outcome<InstanceTarget> target = instanceTarget(*this, name, Presence::New, Presence::Required);
  if (!target) return answerOf(target.error());
  const Result<ProfilePlaces> places = userPlaces();
  if (!places) return cannotAnswer(ctx, kProfilesUnlisted, places.error());
  // Only a profile the search finds is copied: the path names nothing else.
  const std::string wanted = platform::cleanPath(path);
  std::optional<ImportableProfile> source;
  for (ImportableProfile& found : findImportableProfiles(*places, false)) {
    if (found.path == wanted) source = std::move(found);
  }
  if (!source) return failure(kNotImportable);
  if (platform::exists(target->profileDir)) return failure(kInstanceExists);
  const Result<WorkspaceConf> conf = readWorkspaceConf(target->workspace.name);
  if (!conf) return cannotAnswer(ctx, kRecordUnreadable, conf.error());
  if (conf->BrowserType != source->type) return failure(kProfileTypeDiffers);
  if (source->running) return failure(kSourceBrowserRunning);
  LogInfo(ctx, "从浏览器导入: " + source->path + " -> " + name);

  // A directory of its own beside the instances, renamed into place once whole.
  // What imports killed on their way left goes first.
  removeAbandonedTemporaries(target->workspace.dir);
  const std::string temporary = platform::temporaryName(target->profileDir, "partial");
  struct Remove {
    const std::string& path;
    bool keep = false;
    ~Remove() {
      if (!keep && platform::exists(path)) (void)platform::removeTree(path);
    }
  } remove{temporary};
  const std::string type = source->type;
  platform::TreeLeftOut leftOut;
  if (!familyOf(type).profilesInUserDataDir) {
    const auto copied = platform::copyTree(
        source->path, temporary, [&type](std::string_view relative) { return leftOutOfProfileCopy(type, relative); },
        progressSender(*this, "import"));
    if (!copied) return transferFailure(ctx, kImportFailed, copied.error());
    leftOut = *copied;
  } else {
    if (const Result<void> made = platform::makePrivateDirectory(temporary); !made) {
      return cannotAnswer(ctx, kImportFailed, made.error(), Reason::InMessage);
    }
    // Whatever its directory there, the profile becomes the instance's Default.
    const auto copied = platform::copyTree(
        source->path, platform::joinPath({temporary, "Default"}),
        [&type](std::string_view relative) { return leftOutOfProfileCopy(type, "Default/" + std::string(relative)); },
        progressSender(*this, "import"));
    if (!copied) return transferFailure(ctx, kImportFailed, copied.error());
    leftOut = *copied;
    if (const Result<void> written = writeUserDataFiles(*source, temporary); !written) {
      return cannotAnswer(ctx, kImportFailed, written.error(), Reason::InMessage);
    }
  }
  if (const Result<void> renamed = platform::renameNoReplace(temporary, target->profileDir); !renamed) {
    if (platform::exists(target->profileDir)) return failure(kInstanceExists);
    return cannotAnswer(ctx, kImportFailed, renamed.error(), Reason::InMessage);
  }
  remove.keep = true;
  recordCreated(ctx, target->workspace.dir, name);
  return transferDone(leftOut);
}

}  // namespace lumoset
