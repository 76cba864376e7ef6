#include "browser/browser_state.h"

#include <charconv>

#include "platform/file_info.h"
#include "platform/host.h"
#include "platform/paths.h"
#include "platform/processes.h"

namespace lumoset {
namespace {

std::optional<int> parsePid(std::string_view text) {
  int pid = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (ec != std::errc() || end != text.data() + text.size() || pid <= 0) return std::nullopt;
  return pid;
}

// Whether the arguments of the process pid name the profile at profileDir.
bool argumentsNameProfile(int pid, const std::vector<std::string>& arguments, const std::string& profileDir) {
  // Chromium may write its arguments back as one blank-separated text (its process title): the
  // profile is then found as the argument Lumoset gave it, whole between blanks. (A path that
  // is another's followed by a blank and more cannot be told apart in that form; the lock in
  // the profile directory is what names the process in the first place.)
  if (arguments.size() == 1 && arguments.front().find(' ') != std::string::npos) {
    const std::string title = " " + arguments.front() + " ";
    return title.find(" --user-data-dir=" + profileDir + " ") != std::string::npos ||
           title.find(" --profile " + profileDir + " ") != std::string::npos;
  }
  const std::optional<std::string> named = profileNamedBy(arguments);
  if (!named || named->empty()) return false;
  std::string path = *named;
  if (!platform::isAbsolute(path)) {
    const Result<std::string> cwd = platform::processWorkingDirectory(pid);
    if (!cwd) return false;
    path = platform::joinPath({*cwd, path});
  }
  return platform::sameFile(path, profileDir);
}

// Who holds one of the profile's locks.
struct Holder {
  enum class Kind { Nobody, Browser, Other };
  Kind kind = Kind::Nobody;
  int pid = 0;  // the holder; 0 for Other where the system does not tell
};

// A running process that a lock of this host names: the instance's browser when it is one,
// another program's hold on the profile otherwise.
Holder holderOf(int pid, const std::string& profileDir) {
  if (pid <= 0 || !platform::processRunning(pid)) return {};
  if (processUsesProfile(pid, profileDir)) return {Holder::Kind::Browser, pid};
  return {Holder::Kind::Other, pid};
}

// The holder of Chromium's lock, named by the link when its host is this one.
Holder chromiumHolder(const std::string& profileDir, const std::string& host) {
  const Result<std::string> target = platform::readSymlink(platform::joinPath({profileDir, "SingletonLock"}));
  if (!target) return {};
  const std::optional<LockOwner> owner = parseChromiumLock(*target);
  if (!owner || owner->host != host) return {};
  return holderOf(owner->pid, profileDir);
}

// The holder of Firefox's locks: the process holding the record lock on .parentlock (any
// process that can open the file can take that lock), else the one the link names at an
// address of this machine.
Holder firefoxHolder(const std::string& profileDir) {
  const int recordHolder = platform::recordLockHolder(platform::joinPath({profileDir, ".parentlock"}));
  if (const Holder held = holderOf(recordHolder, profileDir); held.kind != Holder::Kind::Nobody) return held;
  const Result<std::string> target = platform::readSymlink(platform::joinPath({profileDir, "lock"}));
  if (!target) return {};
  const std::optional<LockOwner> owner = parseFirefoxLock(*target);
  if (!owner || !platform::isLocalAddress(owner->host)) return {};
  return holderOf(owner->pid, profileDir);
}

// Whether the arguments are those of a browser's main process: Chromium starts its helpers
// with "--type=<kind>" and Firefox its content processes with "-contentproc", both naming
// the profile as the main process does.
bool isMainProcess(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i].starts_with("--type=") || arguments[i] == "-contentproc") return false;
  }
  return true;
}

// The holder of the lock file a browser holds open while it runs (on Windows: Chromium's
// "lockfile" in its user-data directory, Firefox's "parent.lock" in its profile; each opened
// so that nobody else may write or delete it, and deleted as it is closed). The file names no
// process, so the browser is the main process among those whose arguments name the profile;
// the one Lumoset launched is asked first. A held file that no such process explains is held
// by another program, which the system does not name.
Holder heldFileHolder(const std::string& profileDir, int launchedPid) {
  if (!platform::fileHeldOpen(platform::joinPath({profileDir, "lockfile"})) &&
      !platform::fileHeldOpen(platform::joinPath({profileDir, "parent.lock"}))) {
    return {};
  }
  if (launchedPid > 0 && processUsesProfile(launchedPid, profileDir)) return {Holder::Kind::Browser, launchedPid};
  int helper = 0;
  for (const int pid : platform::listProcesses()) {
    const Result<std::vector<std::string>> arguments = platform::processArguments(pid);
    if (!arguments || !argumentsNameProfile(pid, *arguments, profileDir) || !platform::processOfThisUser(pid)) continue;
    if (isMainProcess(*arguments)) return {Holder::Kind::Browser, pid};
    if (helper == 0) helper = pid;
  }
  if (helper != 0) return {Holder::Kind::Browser, helper};
  return {Holder::Kind::Other, 0};
}

}  // namespace

std::optional<LockOwner> parseChromiumLock(std::string_view target) {
  const std::size_t dash = target.rfind('-');
  if (dash == std::string_view::npos || dash == 0) return std::nullopt;
  const std::optional<int> pid = parsePid(target.substr(dash + 1));
  if (!pid) return std::nullopt;
  return LockOwner{std::string(target.substr(0, dash)), *pid};
}

std::optional<LockOwner> parseFirefoxLock(std::string_view target) {
  const std::size_t colon = target.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view pidText = target.substr(colon + 1);
  if (!pidText.empty() && pidText.front() == '+') pidText.remove_prefix(1);
  const std::optional<int> pid = parsePid(pidText);
  if (!pid) return std::nullopt;
  return LockOwner{std::string(target.substr(0, colon)), *pid};
}

std::optional<std::string> profileNamedBy(const std::vector<std::string>& arguments) {
  constexpr std::string_view kChromium = "--user-data-dir=";
  constexpr std::string_view kFirefoxJoined = "--profile=";
  std::optional<std::string> named;
  // The program itself is not an argument.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument.starts_with(kChromium)) {
      named = std::string(argument.substr(kChromium.size()));
    } else if (argument.starts_with(kFirefoxJoined)) {
      named = std::string(argument.substr(kFirefoxJoined.size()));
    } else if ((argument == "--profile" || argument == "-profile") && i + 1 < arguments.size()) {
      named = arguments[++i];
    }
  }
  return named;
}

bool heldByRunningBrowser(std::string_view browserType, const std::string& dir) {
  // The locks of the browsers built for Windows; no file is held open so on other systems.
  if (platform::fileHeldOpen(platform::joinPath({dir, browserType == "firefox" ? "parent.lock" : "lockfile"}))) {
    return true;
  }
  if (browserType == "firefox") {
    const int holder = platform::recordLockHolder(platform::joinPath({dir, ".parentlock"}));
    if (holder > 0 && platform::processRunning(holder)) return true;
    const Result<std::string> target = platform::readSymlink(platform::joinPath({dir, "lock"}));
    if (!target) return false;
    const std::optional<LockOwner> owner = parseFirefoxLock(*target);
    return owner && platform::isLocalAddress(owner->host) && platform::processRunning(owner->pid);
  }
  const Result<std::string> target = platform::readSymlink(platform::joinPath({dir, "SingletonLock"}));
  if (!target) return false;
  const std::optional<LockOwner> owner = parseChromiumLock(*target);
  return owner && owner->host == platform::hostName() && platform::processRunning(owner->pid);
}

bool processUsesProfile(int pid, const std::string& profileDir) {
  if (!platform::processRunning(pid) || !platform::processOfThisUser(pid)) return false;
  const Result<std::vector<std::string>> arguments = platform::processArguments(pid);
  return arguments && argumentsNameProfile(pid, *arguments, profileDir);
}

BrowserState probeProfile(const std::string& profileDir, int launchedPid) {
  const Holder holders[] = {chromiumHolder(profileDir, platform::hostName()), firefoxHolder(profileDir),
                            heldFileHolder(profileDir, launchedPid)};
  for (const Holder& holder : holders) {
    if (holder.kind == Holder::Kind::Browser) return {true, holder.pid, std::nullopt};
  }
  // Launched, it counts until it has made its lock; one that cannot take the lock because
  // another program holds it still runs, and is this program's own to stop.
  if (launchedPid > 0 && processUsesProfile(launchedPid, profileDir)) return {true, launchedPid, std::nullopt};
  for (const Holder& holder : holders) {
    if (holder.kind == Holder::Kind::Other) return {false, 0, holder.pid};
  }
  return {};
}

}  // namespace lumoset
