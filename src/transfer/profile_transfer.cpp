#include "transfer/profile_transfer.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/bracket_list.h"
#include "base/time_text.h"
#include "browser/browser_state.h"
#include "browser/outside_settings.h"
#include "browser/profile_files.h"
#include "browser/profile_version.h"
#include "instances/held_profile.h"
#include "instances/instance_records.h"
#include "instances/private_profile.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/private_files.h"
#include "platform/process.h"
#include "platform/tree_archive.h"
#include "service/answers.h"
#include "service/session.h"
#include "service/targets.h"
#include "store/conf.h"
#include "store/names.h"
#include "store/profile_manifest.h"
#include "store/settings_store.h"
#include "transfer/transfer_progress.h"

namespace lumoset {
namespace {

// A path the user gave, made absolute against the working directory.
std::string absolutePath(const std::string& path) {
  if (platform::isAbsolute(path)) return platform::cleanPath(path);
  const Result<std::string> here = platform::workDir();
  return here ? platform::joinPath({*here, path}) : path;
}

// The stopped instance's archive at path, with its own settings in the manifest.
Outcome<LinksLeftOut> exportTo(Session& session, const InstanceTarget& target, const std::string& path,
                               const std::string& action, TransferStep step = {}) {
  const Context ctx = session.ctx;
  if (std::optional<Failure> held =
          heldRefusal(probeProfile(target.profileDir, session.launches->pidFor(target.profileDir)))) {
    return fail(std::move(*held));
  }
  closeProfile(ctx, target.profileDir);
  const Result<WorkspaceConf> conf = readWorkspaceConf(target.workspace.name);
  if (!conf) return fail(cannotDo(ctx, Fault::RecordUnreadable, conf.error()));
  const Result<SettingsFile> settings = readSettings(target.workspace.dir);
  if (!settings) return fail(cannotDo(ctx, Fault::SettingsUnreadable, settings.error()));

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
      progressSender(session, action, step));
  if (!written) return fail(transferFailed(ctx, Fault::ExportFailed, written.error()));
  return LinksLeftOut{written->links};
}

// Whose are the options an archive gives the browser's process: nobody's (dropped), the user's
// own (a copy of one of their instances), or those the user was shown and agreed to keep.
struct ArchiveOptions {
  enum class Kept { None, Own, Agreed } kept = Kept::None;
  std::vector<std::string> agreed;
};

// The archive's manifest, read before anything of it is unpacked.
Outcome<ProfileManifest> manifestOf(Context ctx, const std::string& path) {
  const auto first = platform::readFirstEntry(path, kManifestEntry, kManifestMaxBytes);
  if (!first) return fail(transferFailed(ctx, Fault::ImportFailed, first.error()));
  Result<ProfileManifest> manifest = decodeManifest(*first);
  if (!manifest) {
    logFailure(ctx, kNotAnArchive, manifest.error());
    return refuse(Fault::NotAnArchive);
  }
  return std::move(manifest).value();
}

// A new instance of the workspace the session acts on, made from the archive at path.
Outcome<void> importFrom(Session& session, const std::string& path, const std::string& name, const std::string& action,
                         const ArchiveOptions& options, TransferStep step = {}) {
  const Context ctx = session.ctx;
  const Outcome<InstanceTarget> target = instanceTarget(session, name, Presence::New, Presence::Required);
  if (!target) return fail(target.error());
  if (platform::exists(target->profileDir)) return refuse(Fault::InstanceExists);
  removeAbandonedTemporaries(target->workspace.dir);

  const Outcome<ProfileManifest> manifest = manifestOf(ctx, path);
  if (!manifest) return fail(manifest.error());
  const Result<WorkspaceConf> conf = readWorkspaceConf(target->workspace.name);
  if (!conf) return fail(cannotDo(ctx, Fault::RecordUnreadable, conf.error()));
  if (conf->BrowserType != manifest->browserType) return refuse(Fault::ArchiveTypeDiffers);
  const std::vector<std::string> carried = carriedOptions(manifest->settings, manifest->browserType);
  if (options.kept == ArchiveOptions::Kept::Agreed && carried != options.agreed) {
    return refuse(Fault::ArchiveArgsChanged);
  }
  const bool keep = options.kept != ArchiveOptions::Kept::None;
  const LaunchSettings kept = settingsFromArchive(manifest->settings, keep);
  if (!keep && !carried.empty()) LogInfo(ctx, kArchiveArgsDropped + bracketList(carried));

  const auto unpacked = platform::unpackTreeArchive(path, target->profileDir, unpackLimit(path), kMaxArchiveEntries,
                                                    progressSender(session, action, step));
  if (!unpacked) return fail(transferFailed(ctx, Fault::ImportFailed, unpacked.error()));

  if (!kept.empty()) {
    const auto saved = changeSettings(target->workspace.dir, [&](SettingsFile& file) {
      file.instances[name] = kept;
      return true;
    });
    // The profile is there: settings that could not be kept are told of, the instance stays.
    if (!saved) logFailure(ctx, kSettingsNotSaved, saved.error().error);
  }
  recordCreated(ctx, target->workspace.dir, name);
  return {};
}

}  // namespace

Outcome<LinksLeftOut> exportInstanceArchive(Session& session, const InstanceTarget& target, const std::string& path,
                                            const std::string& action) {
  return exportTo(session, target, path, action);
}

Outcome<LinksLeftOut> exportInstance(Session& session, const std::string& name, const std::string& path) {
  const Outcome<InstanceTarget> target = instanceTarget(session, name, Presence::Required, Presence::Required);
  if (!target) return fail(target.error());
  if (path.empty()) return refuse(Fault::NoArchivePath);
  LogInfo(session.ctx, "导出实例: " + name + " -> " + path);
  return exportTo(session, *target, absolutePath(path), "export");
}

Outcome<void> importInstance(Session& session, const std::string& path, const std::string& name) {
  if (path.empty()) return refuse(Fault::NoArchivePath);
  LogInfo(session.ctx, "导入实例: " + path + " -> " + name);
  return importFrom(session, absolutePath(path), name, "import", {});
}

Outcome<ArchiveOptionsShown> inspectArchive(const Session& session, const std::string& path) {
  if (path.empty()) return refuse(Fault::NoArchivePath);
  Outcome<ProfileManifest> manifest = manifestOf(session.ctx, absolutePath(path));
  if (!manifest) return fail(std::move(manifest).error());
  return ArchiveOptionsShown{manifest->browserType, carriedOptions(manifest->settings, manifest->browserType)};
}

Outcome<void> importInstanceWithArgs(Session& session, const std::string& path, const std::string& name,
                                     std::vector<std::string> args) {
  if (path.empty()) return refuse(Fault::NoArchivePath);
  LogInfo(session.ctx, "导入实例（保留启动参数）: " + path + " -> " + name + ", 启动参数: " + bracketList(args));
  return importFrom(session, absolutePath(path), name, "import", {ArchiveOptions::Kept::Agreed, std::move(args)});
}

Outcome<LinksLeftOut> duplicateInstance(Session& session, const std::string& name, const std::string& newName) {
  const Outcome<InstanceTarget> source = instanceTarget(session, name, Presence::Required, Presence::Required);
  if (!source) return fail(source.error());
  const Outcome<InstanceTarget> copy = instanceTarget(session, newName, Presence::New, Presence::Required);
  if (!copy) return fail(copy.error());
  if (platform::exists(copy->profileDir)) return refuse(Fault::InstanceExists);
  LogInfo(session.ctx, "复制实例: " + name + " -> " + newName);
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
  const Outcome<LinksLeftOut> exported = exportTo(session, *source, archive, "duplicate", {0, 2});
  if (!exported) return exported;
  if (const Outcome<void> imported =
          importFrom(session, archive, newName, "duplicate", {ArchiveOptions::Kept::Own, {}}, {1, 2});
      !imported) {
    return fail(imported.error());
  }
  // What the export left out is what the copy lacks.
  return exported;
}

}  // namespace lumoset
