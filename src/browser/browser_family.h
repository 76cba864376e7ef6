#pragma once
// What differs from one browser family to another, in one table: the browsers of a family take
// the same options, keep, lock and record their profiles alike and are asked to quit alike.
// Chromium's family holds the types "chrome" and "edge" (and the browsers built on Chromium,
// whose programs a workspace gives the type "chrome"); Firefox's the type "firefox". Every
// choice made by a browser's type is made by its family's row; a new family is one row of the
// table, its programs' names in browser_type.cpp and its type in the page's list of types.
#include <optional>
#include <span>
#include <string_view>

#include "platform/processes.h"

namespace lumoset {

struct LockOwner;     // browser_state.h
struct DebugAddress;  // automation.h

// One form of an argument: joined, the argument begins with text and its value follows in it
// ("--user-data-dir=<dir>"); otherwise the argument is text itself, and a value, where it takes
// one, is the next argument ("--profile" "<dir>").
struct ArgumentForm {
  std::string_view text;
  bool joined = false;
};

// How a lock link's host is known to be this machine's: its host name, or one of its addresses.
enum class LockHost { HostName, LocalAddress };

// Where a start gives the browser its proxy: a switch of its command line, or the user.js of its
// profile, written before it starts (launch_settings.h firefoxUserJs).
enum class ProxyPlace { Switch, UserJs };

// What a copy or an archive of a profile leaves out of it, besides what Lumoset itself keeps
// there (profile_files.h): patterns of one path element, where '*' stands for any run of
// characters.
struct LeftOutEntries {
  std::span<const std::string_view> top;                  // at the top of the profile directory
  std::span<const std::string_view> either;               // at the top or one element below (in each profile
                                                          // of a user-data directory)
  std::span<const std::string_view> serviceWorkerCaches;  // below a "Service Worker" at either level
};

struct BrowserFamily {
  std::string_view name;                    // "chromium", "firefox"; "" for a type of none
  std::span<const std::string_view> types;  // the workspaces' types of the family

  // Starting. The option that gives a browser its profile; none (empty text) for a type that is
  // never started. The forms of the argument that name a profile, as a process's arguments are
  // read to tell whose browser it is (the option a start gives among them); the option names
  // (lower case, without dashes, compared in any case, with one dash or two, alone or with "=")
  // that choose a profile, which a start's extra arguments may not hold.
  ArgumentForm profileOption;
  std::span<const ArgumentForm> profileNamedBy;
  std::span<const std::string_view> profileChoosers;
  // The argument that marks a process of the browser other than its main one (Chromium's
  // helpers, Firefox's content processes), which name the profile as the main process does.
  ArgumentForm helperProcess;

  // The locks of a running browser (browser_state.h): the symbolic link in the profile that
  // names its holder, how its target reads and how its host is told to be this machine's; the
  // file it holds a record lock on ("" for none); and on Windows the file it holds open.
  std::string_view lockLink;
  std::optional<LockOwner> (*parseLockLink)(std::string_view target) = nullptr;
  LockHost lockHost = LockHost::HostName;
  std::string_view recordLock;
  std::string_view heldOpenLock;

  // How it is asked to quit, as when its user quits it (browser_stop.h).
  platform::Signal quitRequest = platform::Signal::Terminate;

  // Where its proxy goes, and the switch that gives it when it goes on the command line.
  ProxyPlace proxyPlace = ProxyPlace::Switch;
  std::string_view proxySwitch;

  // Automation (automation.h): the arguments that open its port, the file in the profile it
  // writes the port into ("" for none) and how that file reads.
  std::span<const std::string_view> automationArguments;
  std::string_view portFile;
  std::optional<DebugAddress> (*parsePortFile)(std::string_view content) = nullptr;

  // What a copy of its profile leaves out.
  LeftOutEntries leftOut;

  // The file in the profile that records the version that last wrote it, and the start of its
  // line that holds the version ("" when the file holds the version alone).
  std::string_view versionFile;
  std::string_view versionLine;

  // Whether the browser keeps its profiles in a user-data directory, each a directory there
  // beside the Local State that names them: a profile imported from it becomes the instance's
  // Default, beside a Local State of its own. Otherwise the profile is the instance's directory.
  bool profilesInUserDataDir = false;
};

// The families Lumoset starts, in the order their locks are read.
std::span<const BrowserFamily> browserFamilies();

// The family of the type; for a type of none, the row of an unknown type: never started nor
// driven, asked to quit with SIGTERM as any program is, its profile otherwise taken for a
// Chromium one (copied, versioned and its locks read as Chromium's).
const BrowserFamily& familyOf(std::string_view browserType);

}  // namespace lumoset
