// A shared instance's start: its lease taken on the server,
// the server's profile brought down where it is newer than the one here (with its remark,
// start pages and proxy, never its options for the browser's process), and once the browser
// runs the lease handed to a supervisor process of Lumoset's own.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "browser/browser_state.h"
#include "browser/outside_settings.h"
#include "instances/child_environment.h"
#include "instances/instance_records.h"
#include "instances/private_profile.h"
#include "platform/file_info.h"
#include "platform/files.h"
#include "platform/launch.h"
#include "platform/paths.h"
#include "platform/private_files.h"
#include "platform/process.h"
#include "platform/removal.h"
#include "platform/trash.h"
#include "platform/tree_archive.h"
#include "service/answers.h"
#include "sharing/profile_fingerprint.h"
#include "sharing/remote_account.h"
#include "sharing/shared_error.h"
#include "sharing/shared_instance.h"
#include "sharing/shared_lease.h"
#include "sharing/shared_names.h"
#include "sharing/sync_timing.h"
#include "store/conf.h"
#include "store/names.h"
#include "store/profile_manifest.h"
#include "store/settings_store.h"
#include "store/sync_state.h"
#include "transfer/transfer_progress.h"

namespace lumoset {
namespace {

// An archive unpacks to at most this much, and to at most kMaxExpansion times its own size.
constexpr std::uint64_t kMaxUnpackedBytes = 20ull << 30;
constexpr std::uint64_t kMaxExpansion = 100;
// A download takes at most the size the record states and a margin, and never more than
// kMaxUnpackedBytes (an archive is no larger than what it may unpack to); a record without a
// size (written before records kept one) leaves only that.
constexpr std::int64_t kDownloadMargin = 1 << 20;

std::int64_t downloadLimit(const std::optional<std::int64_t>& stated) {
  constexpr auto overall = static_cast<std::int64_t>(kMaxUnpackedBytes);
  if (!stated) return overall;
  return std::min(overall, *stated + kDownloadMargin + *stated / 64);
}

struct RemoveFile {
  std::string path;
  ~RemoveFile() { static_cast<void>(platform::removeFile(path)); }
};

void releaseLease(Session& home, const RemoteSession& session, const InstanceTarget& target, const Lease& lease) {
  if (const auto released = session.folder->releaseLease(lease); !released) {
    logFailure(home.ctx, "释放共享实例失败", released.error().error);
  }
  static_cast<void>(changeSyncState(target.workspace.dir, [&](SyncStateFile& file) {
    file.instances[target.name].lockToken.reset();
    return true;
  }));
}
// Puts the unpacked profile at incoming in the instance's place. The profile it replaces becomes
// the instance keptAs where one is named (a copy never sent), else goes to the trash, or where
// there is none, to an instance of a name of its own: never deleted.
std::optional<Error> swapIn(Session& home, const InstanceTarget& target, const std::string& incoming,
                            const std::optional<std::string>& keptAs) {
  if (!platform::exists(target.profileDir)) {
    if (const Result<void> moved = platform::renameNoReplace(incoming, target.profileDir); !moved) return moved.error();
    return std::nullopt;
  }
  const std::string aside = keptAs ? *childPath(target.workspace.dir, *keptAs)
                                   : temporaryBeside(target.workspace.dir, target.name, "replaced");
  if (const Result<void> moved = platform::renameNoReplace(target.profileDir, aside); !moved) return moved.error();
  if (const Result<void> moved = platform::renameNoReplace(incoming, target.profileDir); !moved) {
    static_cast<void>(platform::renameNoReplace(aside, target.profileDir));
    return moved.error();
  }
  if (keptAs) return std::nullopt;
  if (const Result<void> trashed = platform::moveToTrash(aside); !trashed) {
    const std::string kept = *childPath(target.workspace.dir, replacedName(target.name));
    if (const Result<void> renamed = platform::renameNoReplace(aside, kept); renamed) {
      LogInfo(home.ctx, "取回前的实例保留为: " + platform::lastElement(kept));
    } else {
      logFailure(home.ctx, "保留取回前的实例失败", renamed.error());
    }
  } else {
    LogInfo(home.ctx, "取回前的实例已移到回收站: " + target.name);
  }
  return std::nullopt;
}

// Brings the server's archive down to a file beside the workspace (refused before it starts when
// the record's size does not fit there, cut off where it grows past that size), checks it and
// unpacks it with the portable format's safe unpacking, then swaps it into place (the profile it
// replaces kept as the instance keptAs where one is named); the archive's version tag.
Outcome<std::optional<std::string>> bringDown(Session& home, const RemoteSession& session, const InstanceTarget& target,
                                              const remote::InstanceRecord& record,
                                              const std::optional<std::string>& keptAs) {
  const Context ctx = home.ctx;
  LogInfo(ctx, "取回共享实例: " + target.name);
  removeAbandonedTemporaries(target.workspace.dir);
  // The archive the record states must fit beside the workspace before a byte comes.
  if (record.size) {
    const Result<std::uint64_t> room = platform::freeSpace(target.workspace.dir);
    if (!room) return fail(cannotDo(ctx, Fault::DownloadFailed, room.error()));
    if (static_cast<std::uint64_t>(*record.size) > *room) {
      std::string text = diskSpaceText(static_cast<std::uint64_t>(*record.size), *room);
      LogError(ctx, std::string(kDownloadFailed) + ": " + target.name + ": " + text);
      return refuseSaying(Fault::NoDiskSpace, std::move(text));
    }
  }
  const RemoveFile archive{temporaryBeside(target.workspace.dir, target.name, "download")};
  // Made for this user alone before the download writes it: a profile's cookies are in it.
  if (const Result<void> made = platform::createPrivateFile(archive.path); !made) {
    return fail(cannotDo(ctx, Fault::DownloadFailed, made.error()));
  }
  const platform::ArchiveProgressFn getting = progressSender(home, "download", {0, 2}, target.name);
  const auto got = session.folder->downloadArchive(target.name, archive.path, downloadLimit(record.size),
                                                   [&getting](std::uint64_t done, std::uint64_t total) {
                                                     return getting({done, total, 0, 0});
                                                   });
  if (!got) return fail(serverFailure(ctx, Fault::DownloadFailed, got.error()));

  const auto first = platform::readFirstEntry(archive.path, kManifestEntry, kManifestMaxBytes);
  if (!first) return fail(transferFailed(ctx, Fault::DownloadFailed, first.error()));
  const Result<ProfileManifest> manifest = decodeManifest(*first);
  if (!manifest) {
    logFailure(ctx, kNotAnArchive, manifest.error());
    return refuse(Fault::NotAnArchive);
  }
  const Result<WorkspaceConf> conf = readWorkspaceConf(target.workspace.name);
  if (!conf) return fail(cannotDo(ctx, Fault::RecordUnreadable, conf.error()));
  if (conf->BrowserType != manifest->browserType) return refuse(Fault::ArchiveTypeDiffers);

  std::uint64_t limit = kMaxUnpackedBytes;
  if (const Result<std::uint64_t> size = platform::fileSize(archive.path)) {
    limit = std::min(limit, *size * kMaxExpansion);
  }
  const std::string incoming = temporaryBeside(target.workspace.dir, target.name, "incoming");
  if (const auto unpacked = platform::unpackTreeArchive(archive.path, incoming, limit, kMaxArchiveEntries,
                                                        progressSender(home, "download", {1, 2}, target.name));
      !unpacked) {
    return fail(transferFailed(ctx, Fault::DownloadFailed, unpacked.error()));
  }
  const bool isNew = !platform::exists(target.profileDir);
  if (const std::optional<Error> swapped = swapIn(home, target, incoming, keptAs)) {
    static_cast<void>(platform::removeTree(incoming));
    return fail(cannotDo(ctx, Fault::DownloadFailed, *swapped));
  }
  // The remark, start pages and proxy travel with the profile; the options of the browser's
  // process are this machine's own, never the server's (browser/outside_settings.h). A copy
  // kept keeps the settings it had.
  const auto saved = changeSettings(target.workspace.dir, [&](SettingsFile& file) {
    const auto own = file.instances.find(target.name);
    const LaunchSettings here = own != file.instances.end() ? own->second : LaunchSettings{};
    if (keptAs && own != file.instances.end()) file.instances[*keptAs] = here;
    const LaunchSettings taken = settingsFromServer(manifest->settings, here);
    if (taken.empty()) return file.instances.erase(target.name) > 0 || keptAs.has_value();
    file.instances[target.name] = taken;
    return true;
  });
  if (!saved) logFailure(ctx, kSettingsNotSaved, saved.error().error);
  if (isNew || keptAs) recordCreated(ctx, target.workspace.dir, keptAs ? *keptAs : target.name);
  LogInfo(ctx, "取回共享实例成功: " + target.name);
  return got->tag;
}

// Takes the lease, waiting a while for this machine's own supervisor to let it go (a restart).
Outcome<Lease> leaseFor(Session& home, const RemoteSession& session, const InstanceTarget& target,
                        const SyncTiming& timing) {
  const auto giveUp = std::chrono::steady_clock::now() + timing.ownWait;
  // A refusal that names no holder may be a lock let go between the refusal and the look at who
  // held it (this machine's supervisor ending): tried again a few times before it is told.
  int unknownHolder = 0;
  for (;;) {
    auto lease = takeLease(session, target.name, timing.leaseSeconds);
    if (lease) return std::move(lease).value();
    if (lease.error().kind != SharedFailure::Locked) {
      return fail(serverFailure(home.ctx, Fault::RemoteFailed, lease.error()));
    }
    const std::optional<remote::LeaseOwner> holder = holderOf(lease.error());
    const bool ownSupervisor = holder && isThisMachine(session, *holder);
    const bool mayBeGone = !holder && ++unknownHolder <= 5;
    if ((ownSupervisor || mayBeGone) && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      continue;
    }
    Failure refused = heldElsewhere(holder);
    LogInfo(home.ctx, "共享实例被占用: " + target.name + ": " + refused.message);
    return fail(std::move(refused));
  }
}

// The lease taken and the server's newer profile here: whether a lease was taken (none for a
// workspace that is not linked, or an instance whose browser runs here already).
Outcome<bool> takeForStart(Session& home, const InstanceTarget& target) {
  Outcome<std::optional<RemoteSession>> found = remoteSession(home.ctx, target.workspace);
  if (!found) return fail(std::move(found).error());
  if (!*found) return false;
  const RemoteSession& session = **found;
  // A browser of this profile runs here: its supervisor holds the lease.
  if (probeProfile(target.profileDir, home.launches->pidFor(target.profileDir)).running) return false;

  if (const auto made = session.folder->ensureInstance(target.name); !made) {
    return fail(serverFailure(home.ctx, Fault::RemoteFailed, made.error()));
  }
  const SyncTiming timing = syncTiming();
  Outcome<Lease> taken = leaseFor(home, session, target, timing);
  if (!taken) return fail(std::move(taken).error());
  LogInfo(home.ctx, "已获取共享实例: " + target.name);
  const Lease lease = std::move(taken).value();
  const auto refused = [&](Failure failure) -> Outcome<bool> {
    releaseLease(home, session, target, lease);
    return fail(std::move(failure));
  };

  const auto record = session.folder->readRecord(target.name);
  if (!record) return refused(serverFailure(home.ctx, Fault::RemoteFailed, record.error()));
  if (record->damage) {
    logFailure(home.ctx, std::string(kServerRecordDamaged) + ": " + target.name, *record->damage);
    return refused(refuse(Fault::ServerRecordDamaged).error);
  }
  const Result<SyncStateFile> state = readSyncState(target.workspace.dir);
  if (!state) return refused(cannotDo(home.ctx, Fault::SyncStateUnreadable, state.error()));
  InstanceSync known;
  if (const auto it = state->instances.find(target.name); it != state->instances.end()) known = it->second;

  const bool here = platform::exists(target.profileDir);
  const std::int64_t serverVersion = record->record ? record->record->version : 0;
  if (serverVersion > 0 && (!here || serverVersion > known.version)) {
    // This machine's profile was never sent and the server's moved on: both are kept, this one
    // under a name of its own once the server's is here whole.
    std::optional<std::string> keptAs;
    if (here && known.unsynced) keptAs = conflictName(target.name);
    Outcome<std::optional<std::string>> tag = bringDown(home, session, target, *record->record, keptAs);
    if (!tag) return refused(std::move(tag).error());
    if (keptAs) {
      LogError(home.ctx, "共享实例冲突: " + target.name + "，本机未同步的副本保留为 " + *keptAs);
      known.conflict = keptAs;
    }
    known.version = serverVersion;
    known.etag = std::move(*tag);
    known.unsynced = false;
    // The profile as it came: one that did not change while it ran is not sent back.
    const Result<std::string> print = profileFingerprint(target);
    known.fingerprint = print ? std::optional<std::string>(*print) : std::nullopt;
  }
  known.lockToken = lease.token;
  const auto saved = changeSyncState(target.workspace.dir, [&](SyncStateFile& file) {
    file.instances[target.name] = known;
    return true;
  });
  if (!saved) return refused(cannotDo(home.ctx, Fault::SyncStateUnreadable, saved.error()));
  return true;
}

// Hands the lease to a supervisor of the browser started (pid), or lets it go when the start
// failed (pid 0) or no supervisor could be started.
void handOver(Session& home, const InstanceTarget& target, int pid) {
  Outcome<std::optional<RemoteSession>> session = remoteSession(home.ctx, target.workspace);
  const Result<SyncStateFile> state = readSyncState(target.workspace.dir);
  std::optional<std::string> token;
  if (state) {
    if (const auto it = state->instances.find(target.name); it != state->instances.end()) token = it->second.lockToken;
  }
  const auto letGo = [&] {
    if (session && *session && token) releaseLease(home, **session, target, Lease{target.name, *token});
  };
  if (pid == 0) {
    letGo();
    return;
  }
  const Result<std::string> self = platform::programPath();
  const bool passwordFromEnvironment = session && *session && (*session)->passwordFromEnvironment;
  Result<int> started =
      self ? platform::launchDetached(
                 *self, {kSuperviseCommand, "--workspace", target.workspace.name, target.name, std::to_string(pid)},
                 supervisorEnvironment(passwordFromEnvironment))
           : Result<int>(fail(self.error()));
  if (!started) {
    logFailure(home.ctx, kSupervisorNotStarted, started.error());
    letGo();
    return;
  }
  LogInfo(home.ctx, "同步进程已启动: " + target.name + ", 进程: " + std::to_string(*started));
}

}  // namespace

Outcome<InstanceHooks::AfterLaunch> sharedStart(Session& home, const InstanceTarget& target) {
  const Outcome<bool> leased = takeForStart(home, target);
  if (!leased) return fail(leased.error());
  if (!*leased) return InstanceHooks::AfterLaunch([](int) {});
  return InstanceHooks::AfterLaunch([&home, target](int pid) { handOver(home, target, pid); });
}

std::optional<std::string> sharedProfileVersion(Session& home, const InstanceTarget& target) {
  Outcome<std::optional<RemoteSession>> session = remoteSession(home.ctx, target.workspace);
  if (!session || !*session) return std::nullopt;
  const auto record = (*session)->folder->readRecord(target.name);
  if (!record || !record->record) return std::nullopt;
  const Result<SyncStateFile> state = readSyncState(target.workspace.dir);
  std::int64_t local = 0;
  if (state) {
    if (const auto it = state->instances.find(target.name); it != state->instances.end()) local = it->second.version;
  }
  if (platform::exists(target.profileDir) && record->record->version <= local) return std::nullopt;
  return record->record->browserVersion;
}

}  // namespace lumoset
