#include "browser/browser_state.h"

#include <algorithm>
#include <charconv>

#include "browser/browser_family.h"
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
    for (const BrowserFamily& family : browserFamilies()) {
      const ArgumentForm& option = family.profileOption;
      const std::string given = std::string(option.text) + (option.joined ? "" : " ") + profileDir;
      if (title.find(" " + given + " ") != std::string::npos) return true;
    }
    return false;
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

// The process a family's lock link in the profile names, when it names one of this machine.
std::optional<int> linkedProcess(const BrowserFamily& family, const std::string& profileDir) {
  if (family.lockLink.empty()) return std::nullopt;
  const Result<std::string> target =
      platform::readSymlink(platform::joinPath({profileDir, std::string(family.lockLink)}));
  if (!target) return std::nullopt;
  const std::optional<LockOwner> owner = family.parseLockLink(*target);
  if (!owner) return std::nullopt;
  const bool here = family.lockHost == LockHost::HostName ? owner->host == platform::hostName()
                                                          : platform::isLocalAddress(owner->host);
  if (!here) return std::nullopt;
  return owner->pid;
}

// The holder of a family's locks: the process holding the record lock (any process that can
// open the file can take that lock), else the one the link names at this machine.
Holder familyHolder(const BrowserFamily& family, const std::string& profileDir) {
  if (!family.recordLock.empty()) {
    const int recordHolder =
        platform::recordLockHolder(platform::joinPath({profileDir, std::string(family.recordLock)}));
    if (const Holder held = holderOf(recordHolder, profileDir); held.kind != Holder::Kind::Nobody) return held;
  }
  const std::optional<int> linked = linkedProcess(family, profileDir);
  if (!linked) return {};
  return holderOf(*linked, profileDir);
}

// The profile that the argument at i names in a form of a family's, with i moved past a value
// that is the next argument.
std::optional<std::string> profileAt(const std::vector<std::string>& arguments, std::size_t& i) {
  const std::string_view argument = arguments[i];
  for (const BrowserFamily& family : browserFamilies()) {
    for (const ArgumentForm& form : family.profileNamedBy) {
      if (form.joined && argument.starts_with(form.text)) return std::string(argument.substr(form.text.size()));
      if (!form.joined && argument == form.text && i + 1 < arguments.size()) return arguments[++i];
    }
  }
  return std::nullopt;
}

// Whether the file a family's browser holds open while it runs (on Windows) is held.
bool heldOpen(const BrowserFamily& family, const std::string& profileDir) {
  return !family.heldOpenLock.empty() &&
         platform::fileHeldOpen(platform::joinPath({profileDir, std::string(family.heldOpenLock)}));
}

// Whether the argument has the form.
bool hasForm(std::string_view argument, const ArgumentForm& form) {
  return form.joined ? argument.starts_with(form.text) : argument == form.text;
}

// Whether the arguments are those of a browser's main process: Chromium starts its helpers
// with "--type=<kind>" and Firefox its content processes with "-contentproc", both naming
// the profile as the main process does.
bool isMainProcess(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    for (const BrowserFamily& family : browserFamilies()) {
      if (hasForm(arguments[i], family.helperProcess)) return false;
    }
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
  const std::span<const BrowserFamily> families = browserFamilies();
  if (std::none_of(families.begin(), families.end(),
                   [&profileDir](const BrowserFamily& family) { return heldOpen(family, profileDir); })) {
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
  std::optional<std::string> named;
  // The program itself is not an argument.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (std::optional<std::string> profile = profileAt(arguments, i)) named = std::move(profile);
  }
  return named;
}

bool heldByRunningBrowser(std::string_view browserType, const std::string& dir) {
  const BrowserFamily& family = familyOf(browserType);
  // The locks of the browsers built for Windows; no file is held open so on other systems.
  if (heldOpen(family, dir)) return true;
  if (!family.recordLock.empty()) {
    const int holder = platform::recordLockHolder(platform::joinPath({dir, std::string(family.recordLock)}));
    if (holder > 0 && platform::processRunning(holder)) return true;
  }
  const std::optional<int> linked = linkedProcess(family, dir);
  return linked && platform::processRunning(*linked);
}

bool isProfileLock(std::string_view name) {
  for (const BrowserFamily& family : browserFamilies()) {
    if (!name.empty() && (name == family.lockLink || name == family.recordLock)) return true;
  }
  return false;
}

bool processUsesProfile(int pid, const std::string& profileDir) {
  if (!platform::processRunning(pid) || !platform::processOfThisUser(pid)) return false;
  const Result<std::vector<std::string>> arguments = platform::processArguments(pid);
  return arguments && argumentsNameProfile(pid, *arguments, profileDir);
}

BrowserState probeProfile(const std::string& profileDir, int launchedPid) {
  std::vector<Holder> holders;
  for (const BrowserFamily& family : browserFamilies()) holders.push_back(familyHolder(family, profileDir));
  holders.push_back(heldFileHolder(profileDir, launchedPid));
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
