#pragma once
// Whether a browser holds an instance's profile, told by the browser's own profile lock.
//
// Chromium and the browsers built on it (chrome, edge) keep a symbolic link SingletonLock in
// the profile whose target is "<host name>-<pid>". Firefox keeps a symbolic link "lock"
// whose target is "<address>:+<pid>", and holds a record lock on the file .parentlock while
// it runs. A lock of another host, or whose process has ended (left by a browser that crashed
// or was killed), counts as not running. A lock of this host whose process runs is the
// instance's browser only when that process is this user's and its arguments name the
// profile; any other process (one that took the record lock for itself, another user's, a
// browser of another profile, a program that got the pid of a browser that ended) holds the
// profile without being its browser: the profile is occupied, and that process is never the
// one to signal.
//
// The Windows builds keep no such links: Chromium holds the file "lockfile" in its user-data
// directory and Firefox "parent.lock" in its profile open so that nobody else may write or
// delete it, and both are deleted as the browser closes them (or ends). A held file counts,
// and the browser is the main process among those whose arguments name the profile; a file
// held while no process of this user names the profile is occupied, by a process the system
// does not tell.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumoset {

struct LockOwner {
  std::string host;  // the host name (Chromium) or address (Firefox)
  int pid = 0;
};

// "<host>-<pid>": the host may hold '-' itself, the pid is after the last one.
std::optional<LockOwner> parseChromiumLock(std::string_view target);
// "<address>:+<pid>" (or "<address>:<pid>" from a Firefox that took no record lock); the
// address may be IPv6 and hold ':' itself.
std::optional<LockOwner> parseFirefoxLock(std::string_view target);

// The profile directory that a browser's argument vector names: "--user-data-dir=<dir>"
// (Chromium family), "--profile <dir>", "-profile <dir>" or "--profile=<dir>" (Firefox).
// The last one wins, as browsers read them. nullopt when none is named.
std::optional<std::string> profileNamedBy(const std::vector<std::string>& arguments);

struct BrowserState {
  bool running = false;
  int pid = 0;  // the browser's main process when running
  // Set when the browser does not run and a process that is not the instance's browser holds
  // the profile's lock: that process, or 0 where the system does not tell which one holds it.
  std::optional<int> heldBy = std::nullopt;
  bool occupied() const { return heldBy.has_value(); }
};

// The state of the profile at profileDir (an absolute path). launchedPid is a browser this
// program started for that profile (0 for none): it counts while it runs, before it has made
// its lock.
BrowserState probeProfile(const std::string& profileDir, int launchedPid = 0);

// Whether the profile a browser keeps for its user (started without naming a profile, so its
// arguments need not name it) is held by a browser that runs: dir is Chromium's user-data
// directory, whose SingletonLock names a running process of this host, or Firefox's profile
// directory, whose .parentlock a running process holds or whose lock names a running process
// at an address of this machine. browserType is "chrome", "edge" or "firefox".
bool heldByRunningBrowser(std::string_view browserType, const std::string& dir);

// Whether the entry of a profile directory named so is a lock of a browser's (a family's lock
// link or record lock's file: Chromium's SingletonLock, Firefox's lock and .parentlock), whose
// change may mean a browser took or let go of the profile.
bool isProfileLock(std::string_view name);

// True when the process is running, is this user's, and its arguments name the profile at
// profileDir: the one test of a process being an instance's browser.
bool processUsesProfile(int pid, const std::string& profileDir);

}  // namespace lumoset
