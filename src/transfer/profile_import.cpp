#include "transfer/profile_import.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/browser_family.h"
#include "browser/importable_profiles.h"
#include "browser/profile_files.h"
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
#include "service/session.h"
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

// The source's files copied into `into`, a directory not there yet: a Firefox profile as it
// is; a Chromium profile, whatever its directory there, as the instance's Default beside a
// Local State that names it.
Outcome<LinksLeftOut> copyProfile(const Session& session, const ImportableProfile& source, const std::string& into) {
  const std::string& type = source.type;
  const bool chromium = familyOf(type).profilesInUserDataDir;
  if (chromium) {
    if (const Result<void> made = platform::makePrivateDirectory(into); !made) {
      return fail(cannotDo(session.ctx, Fault::ImportFailed, made.error(), Reason::InMessage));
    }
  }
  const std::string prefix = chromium ? "Default/" : "";
  const auto copied = platform::copyTree(
      source.path, chromium ? platform::joinPath({into, "Default"}) : into,
      [&](std::string_view relative) { return leftOutOfProfileCopy(type, prefix + std::string(relative)); },
      progressSender(session, "import"));
  if (!copied) return fail(transferFailed(session.ctx, Fault::ImportFailed, copied.error()));
  if (chromium) {
    if (const Result<void> written = writeUserDataFiles(source, into); !written) {
      return fail(cannotDo(session.ctx, Fault::ImportFailed, written.error(), Reason::InMessage));
    }
  }
  return LinksLeftOut{copied->links};
}

}  // namespace

Outcome<FoundProfiles> listImportableProfiles(const Session& session) {
  const Result<ProfilePlaces> places = userPlaces();
  if (!places) return fail(cannotDo(session.ctx, Fault::ProfilesUnlisted, places.error()));
  return FoundProfiles{findImportableProfiles(*places)};
}

Outcome<LinksLeftOut> importProfile(Session& session, const std::string& path, const std::string& name) {
  const Context ctx = session.ctx;
  const Outcome<InstanceTarget> target = instanceTarget(session, name, Presence::New, Presence::Required);
  if (!target) return fail(target.error());
  const Result<ProfilePlaces> places = userPlaces();
  if (!places) return fail(cannotDo(ctx, Fault::ProfilesUnlisted, places.error()));
  // Only a profile the search finds is copied: the path names nothing else.
  const std::string wanted = platform::cleanPath(path);
  std::optional<ImportableProfile> source;
  for (ImportableProfile& found : findImportableProfiles(*places, false)) {
    if (found.path == wanted) source = std::move(found);
  }
  if (!source) return refuse(Fault::NotImportable);
  if (platform::exists(target->profileDir)) return refuse(Fault::InstanceExists);
  const Result<WorkspaceConf> conf = readWorkspaceConf(target->workspace.name);
  if (!conf) return fail(cannotDo(ctx, Fault::RecordUnreadable, conf.error()));
  if (conf->BrowserType != source->type) return refuse(Fault::ProfileTypeDiffers);
  if (source->running) return refuse(Fault::SourceBrowserRunning);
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
  const Outcome<LinksLeftOut> copied = copyProfile(session, *source, temporary);
  if (!copied) return copied;
  if (const Result<void> renamed = platform::renameNoReplace(temporary, target->profileDir); !renamed) {
    if (platform::exists(target->profileDir)) return refuse(Fault::InstanceExists);
    return fail(cannotDo(ctx, Fault::ImportFailed, renamed.error(), Reason::InMessage));
  }
  remove.keep = true;
  recordCreated(ctx, target->workspace.dir, name);
  return copied;
}

}  // namespace lumoset
