// The instances' launchers: writing one for an instance, and keeping each true when its
// instance or workspace is renamed or removed. A desktop entry is found by its name, a hash of
// what it starts; a shortcut (Windows) is named for people, since the Start menu shows its
// file name, and is found by what it starts, read back from it.
#include "launchers/launchers.h"

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/desktop_entry.h"
#include "launchers/launcher_entry.h"
#include "launchers/launcher_shortcut.h"
#include "platform/data_home.h"
#include "platform/directories.h"
#include "platform/file_info.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/shortcut.h"
#include "service/answers.h"

namespace lumoset {
namespace {

// Logged when a launcher cannot follow its instance.
constexpr char kLauncherNotFollowed[] = "更新快捷方式失败";

// Where this process puts launchers, and how they start the program again.
struct LauncherHome {
  std::string dir;  // the applications directory
  ProgramCall call;
};

// The launcher home of a data directory (service/program_call.h).
Result<LauncherHome> launcherHome(const std::string& dataDir) {
  Result<std::string> dir = platform::applicationsDirectory();
  if (!dir) return fail(std::move(dir).error());
  Result<ProgramCall> call = programCallFor(dataDir);
  if (!call) return fail(std::move(call).error());
  return LauncherHome{std::move(dir).value(), std::move(call).value()};
}

Launcher launcherFor(const LauncherHome& home, const std::string& dataDir, const std::string& workspace,
                     const std::string& instance) {
  return {home.call, dataDir, workspace, instance};
}

std::string entryPath(const LauncherHome& home, const Launcher& launcher) {
  return platform::joinPath({home.dir, launcherFileName(launcher.dataDir, launcher.workspace, launcher.instance)});
}

// The error of a path that no entry can hold.
Error notUtf8(const std::string& path) { return {EILSEQ, "", path, "not UTF-8: " + path}; }

// The first of the launcher's paths that no entry can hold.
std::optional<Error> unfitPath(const Launcher& launcher) {
  for (const std::string* path : {&launcher.program, &launcher.workDir, &launcher.dataDir}) {
    if (!fitsDesktopEntry(*path)) return notUtf8(*path);
  }
  return std::nullopt;
}

// The change lock of the applications directory (the lock is the directory's, whatever file in
// it is named), held by every writer of launchers: each replacement's temporary file has one
// writer at a time, and a launcher moves whole.
Result<platform::ChangeLock> lockLaunchers(const LauncherHome& home) {
  return platform::lockForChange(platform::joinPath({home.dir, "lumoset-.desktop"}));
}

// Writes the launcher whole, renamed into place over an earlier one, under lockLaunchers.
Result<void> writeLauncher(const std::string& path, const Launcher& launcher) {
  if (platform::kLaunchersAreShortcuts) return platform::writeShortcut(path, shortcutOf(launcher));
  return platform::replaceFile(path, launcherText(launcher));
}

// Launchers by their paths and the instances they start.
using FoundLaunchers = std::vector<std::pair<std::string, std::string>>;

// Whether a shortcut starts an instance of this home's data: the data home's where it passes
// --data-home, else the data kept in its working directory.
bool startsHere(const LauncherHome& home, const ShortcutStart& start) {
  return start.dataHome ? home.call.dataHome : platform::sameFile(start.workDir, home.call.workDir);
}

// Whether a file name ends in ".lnk", in any case, as the shell takes it.
bool isShortcutName(std::string_view file) {
  if (file.size() < 4) return false;
  std::string suffix(file.substr(file.size() - 4));
  for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return suffix == ".lnk";
}

// The shortcut at path when it is a launcher of the workspace of this home's data.
std::optional<ShortcutStart> workspaceShortcut(const LauncherHome& home, const std::string& path,
                                               const std::string& workspace) {
  const Result<platform::Shortcut> shortcut = platform::readShortcut(path);
  if (!shortcut) return std::nullopt;
  std::optional<ShortcutStart> start = shortcutStart(*shortcut);
  if (!start || start->workspace != workspace || !startsHere(home, *start)) return std::nullopt;
  return start;
}

// The shortcuts in the applications directory that start an instance of the workspace of this
// home's data, whatever their names. One that cannot be read is none of ours to change.
Result<FoundLaunchers> workspaceShortcuts(const LauncherHome& home, const std::string& workspace) {
  Result<std::vector<std::string>> files = platform::listFiles(home.dir);
  if (!files) return fail(std::move(files).error());
  FoundLaunchers found;
  for (const std::string& file : *files) {
    if (!isShortcutName(file)) continue;
    std::string path = platform::joinPath({home.dir, file});
    if (std::optional<ShortcutStart> start = workspaceShortcut(home, path, workspace)) {
      found.emplace_back(std::move(path), std::move(start->instance));
    }
  }
  return found;
}

// The most shortcuts of one name tried before the choice fails.
constexpr int kShortcutCopies = 100;

// Where the launcher's shortcut goes: the first of its file names that is free, is `keep` (the
// shortcut it replaces; "" for none) or is a shortcut of this very instance already.
Result<std::string> shortcutPath(const LauncherHome& home, const Launcher& launcher, const std::string& keep) {
  for (int copy = 1; copy <= kShortcutCopies; ++copy) {
    std::string path = platform::joinPath({home.dir, shortcutFileName(launcher.workspace, launcher.instance, copy)});
    if (!platform::exists(path)) return path;
    if (!keep.empty() && platform::sameFile(path, keep)) return keep;
    const std::optional<ShortcutStart> there = workspaceShortcut(home, path, launcher.workspace);
    if (there && there->instance == launcher.instance) return path;
  }
  const std::string first = platform::joinPath({home.dir, shortcutFileName(launcher.workspace, launcher.instance)});
  return fail(Error{EEXIST, "create", first, "create " + first + ": every name for the shortcut is taken"});
}

// Where the launcher goes in place of `from` ("" for none): its desktop entry's path, or the
// path its shortcut takes.
Result<std::string> launcherPath(const LauncherHome& home, const Launcher& launcher, const std::string& from) {
  if (platform::kLaunchersAreShortcuts) return shortcutPath(home, launcher, from);
  return entryPath(home, launcher);
}

// Moves the launcher at `from` to what it starts now: written at its new path, the old file
// gone. One whose names no entry can hold only goes: it would start nothing.
Result<void> moveLauncher(const LauncherHome& home, const std::string& from, const Launcher& now) {
  if (fitsDesktopEntry(now.workspace) && fitsDesktopEntry(now.instance) && !unfitPath(now)) {
    const Result<std::string> to = launcherPath(home, now, from);
    if (!to) return fail(to.error());
    if (Result<void> written = writeLauncher(*to, now); !written) return written;
    if (*to == from) return {};
  }
  return platform::removeFile(from);
}

// The launchers of the workspace of the data directory, by their paths and the instances they
// start: every lumoset-*.desktop entry whose keys name them, or every shortcut that starts one
// of them. One that cannot be read is none of ours to change.
Result<FoundLaunchers> workspaceLaunchers(const LauncherHome& home, const std::string& dataDir,
                                          const std::string& workspace) {
  if (platform::kLaunchersAreShortcuts) return workspaceShortcuts(home, workspace);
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

// The launchers of one instance: its entry where there is one; every shortcut that starts it
// (one, unless the user copied it).
Result<std::vector<std::string>> instanceLaunchers(const LauncherHome& home, const std::string& dataDir,
                                                   const std::string& workspace, const std::string& instance) {
  std::vector<std::string> paths;
  if (!platform::kLaunchersAreShortcuts) {
    std::string path = entryPath(home, launcherFor(home, dataDir, workspace, instance));
    if (platform::exists(path)) paths.push_back(std::move(path));
    return paths;
  }
  Result<FoundLaunchers> found = workspaceShortcuts(home, workspace);
  if (!found) return fail(std::move(found).error());
  for (auto& [path, starts] : *found) {
    if (starts == instance) paths.push_back(std::move(path));
  }
  return paths;
}

// Writes the instance's launcher in place of those it has: the path it is at.
Result<std::string> putLauncher(const LauncherHome& home, const Launcher& launcher) {
  const Result<std::vector<std::string>> had =
      instanceLaunchers(home, launcher.dataDir, launcher.workspace, launcher.instance);
  if (!had) return fail(had.error());
  Result<std::string> path = launcherPath(home, launcher, had->empty() ? std::string() : had->front());
  if (!path) return path;
  if (Result<void> written = writeLauncher(*path, launcher); !written) return fail(std::move(written).error());
  // Copies of its shortcut would start the instance twice over in the menu. One that cannot
  // go is found again next time.
  for (const std::string& old : *had) {
    if (old != *path) (void)platform::removeFile(old);
  }
  return path;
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

Outcome<std::string> createInstanceShortcut(Session& session, const std::string& name) {
  const Context ctx = session.ctx;
  const Outcome<InstanceTarget> at = instanceTarget(session, name, Presence::Required);
  if (!at) return fail(at.error());
  if (!fitsDesktopEntry(at->workspace.name) || !fitsDesktopEntry(name)) return refuse(Fault::InvalidName);
  const Result<LauncherHome> home = launcherHome(at->workspace.dataDir);
  if (!home) return fail(cannotDo(ctx, Fault::ShortcutFailed, home.error()));
  const Launcher launcher = launcherFor(*home, at->workspace.dataDir, at->workspace.name, name);
  if (const std::optional<Error> unfit = unfitPath(launcher)) return fail(cannotDo(ctx, Fault::ShortcutFailed, *unfit));

  if (const Result<void> made = platform::makePrivateDirectories(home->dir); !made) {
    return fail(cannotDo(ctx, Fault::ShortcutFailed, made.error()));
  }
  const Result<platform::ChangeLock> lock = lockLaunchers(*home);
  if (!lock) return fail(cannotDo(ctx, Fault::ShortcutFailed, lock.error()));
  Result<std::string> path = putLauncher(*home, launcher);
  if (!path) return fail(cannotDo(ctx, Fault::ShortcutFailed, path.error()));
  LogInfo(ctx, "创建快捷方式: " + name + " -> " + *path);
  return std::move(path).value();
}

void dropInstanceLauncher(Context ctx, const InstanceTarget& removed) {
  follow(ctx, removed.workspace.dataDir, [&](const LauncherHome& home) -> Result<void> {
    const auto launchers = instanceLaunchers(home, removed.workspace.dataDir, removed.workspace.name, removed.name);
    if (!launchers) return fail(launchers.error());
    Result<void> outcome;
    for (const std::string& path : *launchers) {
      Result<void> gone = platform::removeFile(path);
      if (!gone && outcome) outcome = std::move(gone);
    }
    return outcome;
  });
}

void renameInstanceLauncher(Context ctx, const InstanceTarget& renamed, const std::string& newName) {
  const WorkspaceTarget& workspace = renamed.workspace;
  follow(ctx, workspace.dataDir, [&](const LauncherHome& home) -> Result<void> {
    const auto launchers = instanceLaunchers(home, workspace.dataDir, workspace.name, renamed.name);
    if (!launchers) return fail(launchers.error());
    Result<void> outcome;
    for (const std::string& from : *launchers) {
      Result<void> moved = moveLauncher(home, from, launcherFor(home, workspace.dataDir, workspace.name, newName));
      if (!moved && outcome) outcome = std::move(moved);
    }
    return outcome;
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
