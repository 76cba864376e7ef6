// The instances' launchers: writing one for an instance, and keeping each true when its
// instance or workspace is renamed or removed.
#include "service/launchers.h"

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/data_home.h"
#include "platform/directories.h"
#include "platform/file_info.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "service/answers.h"
#include "service/home_event.h"
#include "service/launcher_entry.h"

namespace lumoset {
namespace {

// Logged when a launcher cannot follow its instance.
constexpr char kLauncherNotFollowed[] = "更新快捷方式失败";

// Where this process puts launchers, and how they start the program again.
struct LauncherHome {
  std::string dir;  // the applications directory
  std::string program;
  bool dataHome = false;
  std::string workDir;
};

// The launcher home of a data directory: the program's own path, and the data home option
// where the data directory is the data home's, as it is for a process started with
// --data-home (which works there) or started there.
Result<LauncherHome> launcherHome(const std::string& dataDir) {
  Result<std::string> dir = platform::applicationsDirectory();
  if (!dir) return fail(std::move(dir).error());
  Result<std::string> program = commandProgram();
  if (!program) return fail(std::move(program).error());
  LauncherHome home{std::move(dir).value(), std::move(program).value(), false, platform::directoryPart(dataDir)};
  const Result<std::string> dataHome = platform::dataHomeDirectory();
  home.dataHome = dataHome && platform::sameFile(home.workDir, *dataHome);
  return home;
}

Launcher launcherFor(const LauncherHome& home, const std::string& dataDir, const std::string& workspace,
                     const std::string& instance) {
  return {home.program, home.dataHome, home.workDir, dataDir, workspace, instance};
}

std::string entryPath(const LauncherHome& home, const Launcher& launcher) {
  return platform::joinPath({home.dir, launcherFileName(launcher.dataDir, launcher.workspace, launcher.instance)});
}

// The error of a path that no entry can hold.
Error notUtf8(const std::string& path) { return {EILSEQ, "", path, "not UTF-8: " + path}; }

// The first of the launcher's paths that no entry can hold.
std::optional<Error> unfitPath(const Launcher& launcher) {
  for (const std::string* path : {&launcher.program, &launcher.workDir, &launcher.dataDir}) {
    if (!fitsLauncher(*path)) return notUtf8(*path);
  }
  return std::nullopt;
}

// The change lock of the applications directory (the lock is the directory's, whatever file in
// it is named), held by every writer of launchers: each replacement's temporary file has one
// writer at a time, and a launcher moves whole.
Result<platform::ChangeLock> lockLaunchers(const LauncherHome& home) {
  return platform::lockForChange(platform::joinPath({home.dir, "lumoset-.desktop"}));
}

// Writes the launcher's entry whole, renamed into place over an earlier one, under
// lockLaunchers.
Result<void> writeLauncher(const std::string& path, const Launcher& launcher) {
  return platform::replaceFile(path, launcherText(launcher));
}

// Moves the launcher at `from` to what it starts now: written at its new path, the old file
// gone. One whose names no entry can hold only goes: it would start nothing.
Result<void> moveLauncher(const LauncherHome& home, const std::string& from, const Launcher& now) {
  const std::string to = entryPath(home, now);
  if (fitsLauncher(now.workspace) && fitsLauncher(now.instance) && !unfitPath(now)) {
    if (Result<void> written = writeLauncher(to, now); !written) return written;
  }
  if (to == from) return {};
  return platform::removeFile(from);
}

// The launchers of the workspace of the data directory, by their paths and the instances they
// start: every lumoset-*.desktop entry whose keys name them. One that cannot be read is none
// of ours to change.
Result<std::vector<std::pair<std::string, std::string>>> workspaceLaunchers(const LauncherHome& home,
                                                                            const std::string& dataDir,
                                                                            const std::string& workspace) {
  Result<std::vector<std::string>> files = platform::listFiles(home.dir);
  if (!files) return fail(std::move(files).error());
  std::vector<std::pair<std::string, std::string>> found;
  for (const std::string& file : *files) {
    if (!file.starts_with("lumoset-") || !file.ends_with(".desktop")) continue;
    std::string path = platform::joinPath({home.dir, file});
    const Result<std::string> text = platform::readFile(path);
    if (!text) continue;
    std::optional<LauncherKeys> keys = readLauncherKeys(*text);
    if (keys && keys->dataDir == dataDir && keys->workspace == workspace) {
      found.emplace_back(std::move(path), std::move(keys->instance));
    }
  }
  return found;
}

// Runs the step on the launchers of the data directory, under lockLaunchers, when there is an
// applications directory (without it there is no launcher); logs what fails.
void follow(Context ctx, const std::string& dataDir, const std::function<Result<void>(const LauncherHome&)>& step) {
  const Result<LauncherHome> home = launcherHome(dataDir);
  if (!home) return logFailure(ctx, kLauncherNotFollowed, home.error());
  if (!platform::isDirectory(home->dir)) return;
  const Result<platform::ChangeLock> lock = lockLaunchers(*home);
  if (!lock) return logFailure(ctx, kLauncherNotFollowed, lock.error());
  if (const Result<void> done = step(*home); !done) logFailure(ctx, kLauncherNotFollowed, done.error());
}

}  // namespace

Result<std::string> commandProgram() {
  Result<std::string> self = platform::programPath();
  if (!self || platform::lastElement(*self) != "lumoset-window") return self;
  const std::string dir = platform::directoryPart(*self);
  for (const std::string& program : {platform::joinPath({dir, "lumoset"}),
                                     platform::cleanPath(platform::joinPath({dir, "..", "..", "bin", "lumoset"}))}) {
    if (platform::exists(program)) return program;
  }
  return self;
}

Dto HomeEvent::CreateInstanceShortcut(std::string name) {
  const Result<InstanceTarget, Dto> at = instanceTarget(*this, name, Presence::Required);
  if (!at) return at.error();
  if (!fitsLauncher(at->workspace.name) || !fitsLauncher(name)) return failure(kInvalidName);
  const Result<LauncherHome> home = launcherHome(at->workspace.dataDir);
  if (!home) return cannotAnswer(ctx, kShortcutFailed, home.error());
  const Launcher launcher = launcherFor(*home, at->workspace.dataDir, at->workspace.name, name);
  if (const std::optional<Error> unfit = unfitPath(launcher)) return cannotAnswer(ctx, kShortcutFailed, *unfit);

  if (const Result<void> made = platform::makePrivateDirectories(home->dir); !made) {
    return cannotAnswer(ctx, kShortcutFailed, made.error());
  }
  const std::string path = entryPath(*home, launcher);
  const Result<platform::ChangeLock> lock = lockLaunchers(*home);
  if (!lock) return cannotAnswer(ctx, kShortcutFailed, lock.error());
  if (const Result<void> written = writeLauncher(path, launcher); !written) {
    return cannotAnswer(ctx, kShortcutFailed, written.error());
  }
  LogInfo(ctx, "创建快捷方式: " + name + " -> " + path);
  return success(path);
}

void dropInstanceLauncher(Context ctx, const InstanceTarget& removed) {
  follow(ctx, removed.workspace.dataDir, [&](const LauncherHome& home) {
    return platform::removeFile(
        entryPath(home, launcherFor(home, removed.workspace.dataDir, removed.workspace.name, removed.name)));
  });
}

void renameInstanceLauncher(Context ctx, const InstanceTarget& renamed, const std::string& newName) {
  const WorkspaceTarget& workspace = renamed.workspace;
  follow(ctx, workspace.dataDir, [&](const LauncherHome& home) -> Result<void> {
    const std::string from = entryPath(home, launcherFor(home, workspace.dataDir, workspace.name, renamed.name));
    if (!platform::exists(from)) return {};
    return moveLauncher(home, from, launcherFor(home, workspace.dataDir, workspace.name, newName));
  });
}

void renameWorkspaceLaunchers(Context ctx, const WorkspaceTarget& renamed, const std::string& newName) {
  follow(ctx, renamed.dataDir, [&](const LauncherHome& home) -> Result<void> {
    auto launchers = workspaceLaunchers(home, renamed.dataDir, renamed.name);
    if (!launchers) return fail(std::move(launchers).error());
    // Each one that can be moved is, whatever became of the others; the first failure is told.
    Result<void> outcome;
    for (const auto& [path, instance] : *launchers) {
      Result<void> moved = moveLauncher(home, path, launcherFor(home, renamed.dataDir, newName, instance));
      if (!moved && outcome) outcome = std::move(moved);
    }
    return outcome;
  });
}

void dropWorkspaceLaunchers(Context ctx, const WorkspaceTarget& removed) {
  follow(ctx, removed.dataDir, [&](const LauncherHome& home) -> Result<void> {
    auto launchers = workspaceLaunchers(home, removed.dataDir, removed.name);
    if (!launchers) return fail(std::move(launchers).error());
    Result<void> outcome;
    for (const auto& launcher : *launchers) {
      Result<void> gone = platform::removeFile(launcher.first);
      if (!gone && outcome) outcome = std::move(gone);
    }
    return outcome;
  });
}

}  // namespace lumoset
