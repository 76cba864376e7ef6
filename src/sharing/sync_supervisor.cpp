// The supervisor of a shared instance's browser: a process of Lumoset's own, started detached
// beside the browser, that renews the instance's lease at a third of its timeout while the
// browser runs, then sends the profile back (its archive replaced under the lease only while the
// server's archive is still the one this machine last had, the record's version raised), tries
// again with growing waits while the server fails, and lets the lease go. Its log lines go to
// sync.log in the workspace's directory as well.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#include "base/time_text.h"
#include "browser/browser_state.h"
#include "browser/profile_version.h"
#include "instances/private_profile.h"
#include "platform/append_file.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/paths.h"
#include "platform/processes.h"
#include "platform/removal.h"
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
#include "store/settings_store.h"
#include "store/sync_state.h"
#include "transfer/profile_transfer.h"

namespace lumoset {
namespace {

inline constexpr char kSyncLogFile[] = "sync.log";

// The supervisor's context: every line to the command's own log and to sync.log.
class SupervisorShell final : public Shell {
 public:
  SupervisorShell(Context inner, std::string path) : inner_(inner), path_(std::move(path)) {}
  void log(LogLevel level, std::string_view message) override {
    if (inner_) inner_->log(level, message);
    const char* prefix = level == LogLevel::Error ? "ERR | " : level == LogLevel::Warning ? "WAR | " : "INF | ";
    static_cast<void>(platform::appendToFile(path_, prefix + std::string(message) + "\n"));
  }
  DialogResult openFileDialog(const OpenDialogRequest&) override { return {false, {}, "no window"}; }
  void emit(std::string_view, std::string_view) override {}
  void repeat(std::chrono::milliseconds, std::function<void()>) override {}

 private:
  Context inner_;
  std::string path_;
};

// Failed is tried again; AtLimit (a version that cannot be raised) would fail every time.
enum class Sent { Done, Conflict, Failed, AtLimit };

struct Supervision {
  Session& home;
  const InstanceTarget& target;
  const RemoteSession& session;
  SyncTiming timing;
  Lease held;
  std::chrono::steady_clock::time_point nextRenewal;
  // The lease is renewed from the waits and, while an upload takes its time, from a thread of
  // its own (Renewing): one renewal at a time, and the lock read and replaced whole.
  std::mutex renewal;
  mutable std::mutex lockMutex;

  Context ctx() const { return home.ctx; }

  Lease lease() const {
    std::lock_guard guard(lockMutex);
    return held;
  }

  void saveToken(const std::string& token) {
    static_cast<void>(changeSyncState(target.workspace.dir, [&](SyncStateFile& file) {
      file.instances[target.name].lockToken = token;
      return true;
    }));
  }

  // Renews the lease when it is due; one run out is taken again where no one else took it.
  void renewWhenDue() {
    std::lock_guard one(renewal);
    if (std::chrono::steady_clock::now() < nextRenewal) return;
    nextRenewal = std::chrono::steady_clock::now() + timing.renewal();
    const auto renewed = session.folder->renewLease(lease(), timing.leaseSeconds);
    if (renewed) return;
    if (renewed.error().kind != SharedFailure::LeaseLost) {
      logFailure(ctx(), "续期共享实例失败", renewed.error().error);
      nextRenewal = std::chrono::steady_clock::now() + std::min(timing.renewal(), std::chrono::milliseconds(1000));
      return;
    }
    auto again = takeLease(session, target.name, timing.leaseSeconds);
    if (again) {
      {
        std::lock_guard guard(lockMutex);
        held = *again;
      }
      saveToken(again->token);
      LogInfo(ctx(), "共享实例的租约已重新获取: " + target.name);
    } else {
      LogError(ctx(), "共享实例的租约已失去: " + target.name);
    }
  }

  // Waits, renewing the lease as it goes.
  void pause(std::chrono::milliseconds length) {
    const auto until = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < until) {
      renewWhenDue();
      std::this_thread::sleep_for(
          std::min(std::chrono::milliseconds(100),
                   std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()) +
                       std::chrono::milliseconds(1)));
    }
  }

  void markUnsynced() {
    static_cast<void>(changeSyncState(target.workspace.dir, [&](SyncStateFile& file) {
      file.instances[target.name].unsynced = true;
      return true;
    }));
  }

  // The local copy that lost the race: a new local instance of its own, so that the user sees
  // it in the table next to the server's; the instance's name gets the server's on its next
  // start.
  void keepConflict() {
    const std::string kept = conflictName(target.name);
    const std::string path = *childPath(target.workspace.dir, kept);
    if (const Result<void> moved = platform::renameNoReplace(target.profileDir, path); !moved) {
      logFailure(ctx(), "保留冲突的副本失败", moved.error());
      markUnsynced();
      return;
    }
    const auto copied = changeSettings(target.workspace.dir, [&](SettingsFile& file) {
      const auto own = file.instances.find(target.name);
      if (own == file.instances.end()) return false;
      file.instances[kept] = own->second;
      return true;
    });
    if (!copied) logFailure(ctx(), kSettingsNotSaved, copied.error().error);
    static_cast<void>(changeSyncState(target.workspace.dir, [&](SyncStateFile& file) {
      InstanceSync& one = file.instances[target.name];
      one = InstanceSync{};
      one.conflict = kept;
      return true;
    }));
    LogError(ctx(), "共享实例冲突: " + target.name + " 在服务器上已被其他人修改，本机的副本保留为 " + kept);
  }

  Sent sendOnce() {
    removeAbandonedTemporaries(target.workspace.dir);
    const Result<SyncStateFile> state = readSyncState(target.workspace.dir);
    InstanceSync known;
    if (state) {
      if (const auto it = state->instances.find(target.name); it != state->instances.end()) known = it->second;
    }
    // A profile as it was brought down or last sent is on the server already: nothing is sent,
    // and its version stays. The fingerprint is taken before the archive, so that a change
    // made while it is written is sent the next time.
    const Result<std::string> print = profileFingerprint(target);
    if (!print) logFailure(ctx(), "读取共享实例的文件失败", print.error());
    if (print && state && known.fingerprint == *print && known.version > 0 && known.etag && !known.unsynced) {
      LogInfo(ctx(), "共享实例未改变，无需上传: " + target.name + ", 版本: " + std::to_string(known.version));
      return Sent::Done;
    }
    const RemoveFile archive{temporaryBeside(target.workspace.dir, target.name, "upload")};
    if (const Outcome<LinksLeftOut> made = exportInstanceArchive(home, target, archive.path, "upload"); !made) {
      LogError(ctx(), "打包共享实例失败: " + made.error().message);
      return Sent::Failed;
    }
    // A version that cannot be raised is told before anything is sent: the archive and its
    // record stay as they are.
    if (known.version >= remote::kMaxRecordNumber) {
      LogError(ctx(), std::string(kVersionAtLimit) + ": " + target.name + ", 版本: " + std::to_string(known.version));
      return Sent::AtLimit;
    }
    const auto placed = session.folder->replaceArchive(lease(), archive.path, known.etag);
    if (!placed) {
      if (placed.error().kind == SharedFailure::PreconditionFailed) {
        logFailure(ctx(), "共享实例在服务器上已被修改", placed.error().error);
        return Sent::Conflict;
      }
      logFailure(ctx(), "上传共享实例失败", placed.error().error);
      return Sent::Failed;
    }
    const std::optional<std::string> etag = placed->tag;
    const Result<WorkspaceConf> conf = readWorkspaceConf(target.workspace.name);
    remote::InstanceRecord record;
    // The next version after the larger of this machine's and the server's; a record damaged
    // there is written over. A version never goes past what a record can hold.
    std::int64_t last = known.version;
    if (const auto before = session.folder->readRecord(target.name); before && before->record) {
      last = std::max(last, before->record->version);
    }
    if (last >= remote::kMaxRecordNumber) {
      LogError(ctx(), std::string(kVersionAtLimit) + ": " + target.name + ", 版本: " + std::to_string(last));
      static_cast<void>(changeSyncState(target.workspace.dir, [&](SyncStateFile& file) {
        file.instances[target.name].etag = etag;
        return true;
      }));
      return Sent::AtLimit;
    }
    record.version = last + 1;
    record.size = placed->length;
    record.host = platform::hostName();
    record.user = session.link.user;
    if (conf) record.browserVersion = profileBrowserVersion(conf->BrowserType, target.profileDir);
    record.time = rfc3339Utc(std::chrono::system_clock::now());
    if (const auto written = session.folder->writeRecord(lease(), record); !written) {
      logFailure(ctx(), "写入共享实例记录失败", written.error().error);
      // The archive is in place: its ETag is the one to compare with from now on.
      static_cast<void>(changeSyncState(target.workspace.dir, [&](SyncStateFile& file) {
        file.instances[target.name].etag = etag;
        return true;
      }));
      return Sent::Failed;
    }
    static_cast<void>(changeSyncState(target.workspace.dir, [&](SyncStateFile& file) {
      InstanceSync& one = file.instances[target.name];
      one.version = record.version;
      one.etag = etag;
      one.unsynced = false;
      one.fingerprint = print ? std::optional<std::string>(*print) : std::nullopt;
      return true;
    }));
    LogInfo(ctx(), "共享实例已上传: " + target.name + ", 版本: " + std::to_string(record.version));
    return Sent::Done;
  }

  void letGo() {
    if (const auto released = session.folder->releaseLease(lease()); !released) {
      logFailure(ctx(), "释放共享实例失败", released.error().error);
    }
    static_cast<void>(changeSyncState(target.workspace.dir, [&](SyncStateFile& file) {
      file.instances[target.name].lockToken.reset();
      return true;
    }));
    LogInfo(ctx(), "已释放共享实例: " + target.name);
  }

  struct RemoveFile {
    std::string path;
    ~RemoveFile() { static_cast<void>(platform::removeFile(path)); }
  };
};

// Keeps renewing the lease from a thread of its own while it lives: an upload of a large profile
// over a slow link may take longer than the lease, which must not run out under it.
class Renewing {
 public:
  explicit Renewing(Supervision& run)
      : thread_([&run](std::stop_token stop) {
          while (!stop.stop_requested()) {
            run.renewWhenDue();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
        }) {}

 private:
  std::jthread thread_;
};

bool browserRuns(const InstanceTarget& target, int pid) {
  return probeProfile(target.profileDir, pid).running || (pid > 0 && platform::processRunning(pid));
}

}  // namespace

int superviseSharedInstance(Session& home, const std::string& name, int browserPid) {
  const Outcome<InstanceTarget> target = instanceTarget(home, name, Presence::Unchecked, Presence::Required);
  if (!target) return 1;
  SupervisorShell shell(home.ctx, platform::joinPath({target->workspace.dir, kSyncLogFile}));
  Session own = home;
  own.ctx = &shell;
  const SyncTiming timing = syncTiming();
  Outcome<std::optional<RemoteSession>> session = remoteSession(own.ctx, target->workspace, timing.stall);
  if (!session || !*session) {
    LogError(own.ctx,
             "同步进程无法连接共享文件夹: " + (session ? std::string(kRemoteNotLinked) : session.error().message));
    return 1;
  }
  const Result<SyncStateFile> state = readSyncState(target->workspace.dir);
  std::optional<std::string> token;
  if (state) {
    if (const auto it = state->instances.find(name); it != state->instances.end()) token = it->second.lockToken;
  }
  if (!token) {
    LogError(own.ctx, "同步进程没有共享实例的租约: " + name);
    return 1;
  }
  Supervision run{
      own, *target, **session, timing, Lease{name, *token}, std::chrono::steady_clock::now() + timing.renewal(),
      {},  {}};
  LogInfo(own.ctx, "同步进程开始: " + name + ", 浏览器进程: " + std::to_string(browserPid));
  while (browserRuns(*target, browserPid)) run.pause(timing.watch);

  std::chrono::milliseconds wait = timing.firstRetry;
  for (int attempt = 1;; ++attempt) {
    const Sent sent = [&run] {
      const Renewing renewing(run);
      return run.sendOnce();
    }();
    switch (sent) {
      case Sent::Done: run.letGo(); return 0;
      case Sent::Conflict:
        run.keepConflict();
        run.letGo();
        return 0;
      case Sent::Failed: break;
      case Sent::AtLimit:
        run.markUnsynced();
        run.letGo();
        return 1;
    }
    run.markUnsynced();
    if (attempt >= timing.attempts) {
      LogError(own.ctx, "共享实例未同步，已放弃重试: " + name);
      run.letGo();
      return 1;
    }
    LogInfo(own.ctx, "共享实例未同步，" + std::to_string(wait.count()) + " 毫秒后重试: " + name);
    run.pause(wait);
    wait = std::min(wait * 2, timing.longestRetry);
  }
}

}  // namespace lumoset
