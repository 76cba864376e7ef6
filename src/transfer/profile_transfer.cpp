// Profiles that move: an instance exported to one archive file, an instance made from such an
// archive, and a copy of an instance, all through the same archive code (platform/tree_archive.h)
// with the same list of what stays behind (browser/profile_files.h). An archive's launch
// settings are data: what would become an option of the browser's process is kept only when
// the user agreed to exactly those options (browser/outside_settings.h).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/bracket_list.h"
#include "base/time_text.h"
#include "browser/browser_state.h"
#include "browser/outside_settings.h"
#include "browser/profile_files.h"
#include "browser/profile_version.h"
#include "home/home_event.h"
#include "instances/held_profile.h"
#include "instances/instance_records.h"
#include "instances/private_profile.h"
#include "platform/file_info.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/private_files.h"
#include "platform/process.h"
#include "platform/tree_archive.h"
#include "service/answers.h"
#include "service/targets.h"
#include "store/conf.h"
#include "store/names.h"
#include "store/profile_manifest.h"
#include "store/settings_store.h"
#include "transfer/transfer_progress.h"

namespace lumoset {
namespace {

// An archive unpacks to at most this much, and to at most kMaxExpansion times its own size.
constexpr std::uint64_t kMaxUnpackedBytes = 20ull << 30;
constexpr std::uint64_t kMaxExpansion = 100;

// A path the user gave, made absolute against the working directory.
std::string absolutePath(const std::string& path) {
  if (platform::isAbsolute(path)) return platform::cleanPath(path);
  const Result<std::string> here = platform::workDir();
  return here ? platform::joinPath({*here, path}) : path;
}

// The stopped instance's archive at path, with its own settings in the manifest.
Dto exportTo(Session& home, const InstanceTarget& target, const std::string& path, const std::string& action,
             TransferStep step = {}) {
  const Context ctx = home.ctx;
  if (std::optional<Dto> refused =
          refusedWhileHeld(probeProfile(target.profileDir, home.launches->pidFor(target.profileDir)))) {
    return std::move(*refused);
  }
  closeProfile(ctx, target.profileDir);
  const Result<WorkspaceConf> conf = readWorkspaceConf(target.workspace.name);
  if (!conf) return cannotAnswer(ctx, kRecordUnreadable, conf.error());
  const Result<SettingsFile> settings = readSettings(target.workspace.dir);
  if (!settings) return cannotAnswer(ctx, kSettingsUnreadable, settings.error());

  ProfileManifest manifest;
  manifest.browserType = conf->BrowserType;
  manifest.browserVersion = profileBrowserVersion(conf->BrowserType, target.profileDir);
  if (const auto own = settings->instances.find(target.name); own != settings->instances.end()) {
    manifest.settings = own->second;
  }
  manifest.exported = rfc3339Utc(std::chrono::system_clock::now());
  const std::string type = conf->BrowserType;
  const auto written = platform::writeTreeArchive(
      path, target.profileDir, kManifestEntry, encodeManifest(manifest),
      [&type](std::string_view relative) { return leftOutOfProfileCopy(type, relative); },
      progressSender(home, action, step));
  if (!written) return transferFailure(ctx, kExportFailed, written.error());
  return transferDone(*written);
}

// Whose are the options an archive gives the browser's process: nobody's (dropped), the user's
// own (a copy of one of their instances), or those the user was shown and agreed to keep.
struct ArchiveOptions {
  enum class Kept { None, Own, Agreed } kept = Kept::None;
  std::vector<std::string> agreed;
};

// The archive's manifest, read before anything of it is unpacked.
Result<ProfileManifest, Dto> manifestOf(Context ctx, const std::string& path) {
  const auto first = platform::readFirstEntry(path, kManifestEntry, kManifestMaxBytes);
  if (!first) return fail(transferFailure(ctx, kImportFailed, first.error()));
  Result<ProfileManifest> manifest = decodeManifest(*first);
  if (!manifest) {
    logFailure(ctx, kNotAnArchive, manifest.error());
    return fail(failure(kNotAnArchive));
  }
  return std::move(manifest).value();
}

// A new instance of the workspace the service acts on, made from the archive at path.
Dto importFrom(Session& home, const std::string& path, const std::string& name, const std::string& action,
               const ArchiveOptions& options, TransferStep step = {}) {
  const Context ctx = home.ctx;
  const Outcome<InstanceTarget> target = instanceTarget(home, name, Presence::New, Presence::Required);
  if (!target) return answerOf(target.error());
  if (platform::exists(target->profileDir)) return failure(kInstanceExists);
  removeAbandonedTemporaries(target->workspace.dir);

  const Result<ProfileManifest, Dto> manifest = manifestOf(ctx, path);
  if (!manifest) return manifest.error();
  const Result<WorkspaceConf> conf = readWorkspaceConf(target->workspace.name);
  if (!conf) return cannotAnswer(ctx, kRecordUnreadable, conf.error());
  if (conf->BrowserType != manifest->browserType) return failure(kArchiveTypeDiffers);
  const std::vector<std::string> carried = carriedOptions(manifest->settings, manifest->browserType);
  if (options.kept == ArchiveOptions::Kept::Agreed && carried != options.agreed) return failure(kArchiveArgsChanged);
  const bool keep = options.kept != ArchiveOptions::Kept::None;
  const LaunchSettings kept = settingsFromArchive(manifest->settings, keep);
  if (!keep && !carried.empty()) LogInfo(ctx, kArchiveArgsDropped + bracketList(carried));

  std::uint64_t limit = kMaxUnpackedBytes;
  if (const Result<std::uint64_t> size = platform::fileSize(path)) limit = std::min(limit, *size * kMaxExpansion);
  const auto unpacked = platform::unpackTreeArchive(path, target->profileDir, limit, kMaxArchiveEntries,
                                                    progressSender(home, action, step));
  if (!unpacked) return transferFailure(ctx, kImportFailed, unpacked.error());

  if (!kept.empty()) {
    const auto saved = changeSettings(target->workspace.dir, [&](SettingsFile& file) {
      file.instances[name] = kept;
      return true;
    });
    // The profile is there: settings that could not be kept are told of, the instance stays.
    if (!saved) logFailure(ctx, kSettingsNotSaved, saved.error().error);
  }
  recordCreated(ctx, target->workspace.dir, name);
  return success();
}

}  // namespace

Dto exportInstanceArchive(Session& home, const InstanceTarget& target, const std::string& path,
                          const std::string& action) {
  return exportTo(home, target, path, action);
}

Dto HomeEvent::ExportInstance(std::string name, std::string path) {
  const Outcome<InstanceTarget> target = instanceTarget(*this, name, Presence::Required, Presence::Required);
  if (!target) return answerOf(target.error());
  if (path.empty()) return failure(kNoArchivePath);
  LogInfo(ctx, "导出实例: " + name + " -> " + path);
  return exportTo(*this, *target, absolutePath(path), "export");
}

Dto HomeEvent::ImportInstance(std::string path, std::string name) {
  if (path.empty()) return failure(kNoArchivePath);
  LogInfo(ctx, "导入实例: " + path + " -> " + name);
  return importFrom(*this, absolutePath(path), name, "import", {});
}

Dto HomeEvent::InspectArchive(std::string path) {
  if (path.empty()) return failure(kNoArchivePath);
  const Result<ProfileManifest, Dto> manifest = manifestOf(ctx, absolutePath(path));
  if (!manifest) return manifest.error();
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  answer["browserType"] = manifest->browserType;
  answer["arguments"] = carriedOptions(manifest->settings, manifest->browserType);
  return success(jsonData(std::move(answer)));
}

Dto HomeEvent::ImportInstanceWithArgs(std::string path, std::string name, std::vector<std::string> args) {
  if (path.empty()) return failure(kNoArchivePath);
  LogInfo(ctx, "导入实例（保留启动参数）: " + path + " -> " + name + ", 启动参数: " + bracketList(args));
  return importFrom(*this, absolutePath(path), name, "import", {ArchiveOptions::Kept::Agreed, std::move(args)});
}

Dto HomeEvent::DuplicateInstance(std::string name, std::string newName) {
  const Outcome<InstanceTarget> source = instanceTarget(*this, name, Presence::Required, Presence::Required);
  if (!source) return answerOf(source.error());
  const Outcome<InstanceTarget> copy = instanceTarget(*this, newName, Presence::New, Presence::Required);
  if (!copy) return answerOf(copy.error());
  if (platform::exists(copy->profileDir)) return failure(kInstanceExists);
  LogInfo(ctx, "复制实例: " + name + " -> " + newName);
  // Through an archive of its own beside the workspace's instances ("<new name>.copy.partial-
  // <pid>-<n>", a name no instance can have), gone afterwards; what copies killed on their way
  // left goes first.
  removeAbandonedTemporaries(source->workspace.dir);
  const std::string archive =
      platform::temporaryName(platform::joinPath({source->workspace.dir, newName + ".copy"}), "partial");
  struct Remove {
    const std::string& path;
    ~Remove() { (void)platform::removeFile(path); }
  } remove{archive};
  Dto exported = exportTo(*this, *source, archive, "duplicate", {0, 2});
  if (!exported.IsSuccess()) return exported;
  Dto imported = importFrom(*this, archive, newName, "duplicate", {ArchiveOptions::Kept::Own, {}}, {1, 2});
  // What the export left out is what the copy lacks.
  if (imported.IsSuccess()) imported.Data = std::move(exported.Data);
  return imported;
}

}  // namespace lumoset
