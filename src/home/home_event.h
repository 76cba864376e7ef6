#pragma once
// HomeEvent: every operation the home view calls. Each answers a new Dto and never throws
// to the page: a foreseen failure is code 1 with its message.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "browser/launch_settings.h"
#include "browser/launches.h"
#include "service/dto.h"
#include "service/session.h"
#include "service/shell_context.h"
#include "store/link_rules_file.h"
#include "store/remote_link.h"
#include "store/settings_store.h"

namespace lumoset {

struct HomeEvent : Session {
  // Made with every feature's part in the instances' life (instances/hooks.h).
  HomeEvent();

  Dto ListWorkspace();
  Dto AddWorkspace(std::string name);
  Dto GetCurrWorkspace();
  Dto SetCurrentWorkspace(std::string name);
  Dto LoadCurrWorkspaceConf();
  Dto LoadBrowserConf();
  Dto GetDefaultBrowserPath();
  Dto SelectPath(std::string path);
  Dto ChangeBrowserType(std::string type);
  Dto ListInstance();
  Dto AddInstance(std::string name);
  Dto StartInstance(std::string name);
  // The Force* operations act as their namesakes but start also a profile that a newer browser
  // than the workspace's last wrote, which those refuse with kNewerProfile: for the callers
  // that asked the user (the page's question, the command line's --force).
  Dto ForceStartInstance(std::string name);

  // The instances' lifecycle: whether each one's browser runs, stopping and restarting it,
  // deleting (to the trash, or for good) and renaming an instance, and its launcher.
  Dto ListInstanceStatus();
  Dto InstanceStatusChanges(std::uint64_t since);
  Dto StopInstance(std::string name);
  Dto RestartInstance(std::string name);
  Dto ForceRestartInstance(std::string name);
  Dto DeleteInstance(std::string name);
  Dto PurgeInstance(std::string name);
  Dto RenameInstance(std::string name, std::string newName);
  // Writes the instance's launcher, a desktop entry in $XDG_DATA_HOME/applications that starts
  // it through the command line, and answers its path; a second call writes it anew.
  Dto CreateInstanceShortcut(std::string name);

  // The same for many instances at once: each answers 200 with [{"name","code","msg"}], one
  // entry per name in the order given, each the answer its single operation gives (a start
  // refused as kNewerProfile with its "profileVersion" and "browserVersion" too). A name
  // that is not an instance of the workspace answers kInstanceMissing, and nothing is done
  // for it. Starts (and restarts) begin at most the workspace's parallelStarts at a time, the
  // next when a started browser has made its profile lock or after a few seconds; an instance
  // whose browser runs is left running. Stops run in parallel, deletions one after another.
  // Progress goes to the page as kProgressEvent. CancelInstances answers every item of the
  // bulk operations under way that has not begun with kCancelled.
  Dto StartInstances(std::vector<std::string> names);
  Dto StopInstances(std::vector<std::string> names);
  Dto RestartInstances(std::vector<std::string> names);
  Dto ForceStartInstances(std::vector<std::string> names);
  Dto ForceRestartInstances(std::vector<std::string> names);
  Dto DeleteInstances(std::vector<std::string> names);
  Dto CancelInstances();

  // Opens url (an absolute http, https or file URL, or about:blank; anything else answers
  // kUnsupportedLink and opens nothing) in the named instance: a browser of that profile that
  // runs gets it in a new tab, a stopped instance starts with it in place of its start pages,
  // with the rest of its launch settings. The desktop's activation token in the environment
  // (XDG_ACTIVATION_TOKEN, DESKTOP_STARTUP_ID) goes to the browser with the rest of it.
  Dto OpenUrl(std::string name, std::string url);
  Dto ForceOpenUrl(std::string name, std::string url);

  // Launch settings: an instance's own (remark, start pages, proxy, extra arguments) and the
  // current workspace's defaults for its instances; the remarks of the current workspace's
  // instances, by name.
  Dto LoadInstanceSettings(std::string name);
  Dto SaveInstanceSettings(std::string name, LaunchSettings settings);
  Dto LoadWorkspaceSettings();
  Dto SaveWorkspaceSettings(WorkspaceSettings settings);
  Dto ListInstanceRemarks();
  // What the named instance starts with: [program, argument...], the whole vector a start
  // gives the browser now (its settings as saved, a link not counted). A start that would be
  // refused for its settings or its workspace's browser answers the same refusal.
  Dto GetInstanceCommand(std::string name);

  // The current workspace's instances as the page sorts and searches them: each one's name,
  // remark, and when it was created and last started ([{"name","remark","created",
  // "lastStarted"}], the times as RFC 3339 UTC texts or null, in ListInstance's order); and
  // the sort order the page keeps for the workspace ("name", "lastStarted" or "created").
  Dto ListInstanceDetails();
  Dto GetInstanceSort();
  Dto SetInstanceSort(std::string sort);

  // The rules that choose which instance opens a link (links.json beside conf.json), in their
  // order: ListLinkRules answers [{"host","workspace","instance","exists"}] (exists false when
  // the workspace or the instance is gone), null when there are none; SaveLinkRules replaces
  // them all, once every host and name is valid (kInvalidLinkHost with the host as data,
  // kInvalidName).
  Dto ListLinkRules();
  Dto SaveLinkRules(std::vector<LinkRule> rules);

  // Lumoset as the desktop's default web browser: GetDefaultBrowser answers {"isDefault"};
  // SetDefaultBrowser makes the entry that opens links through `lumoset open` the default
  // (writing it into the user's applications folder where none is installed).
  Dto GetDefaultBrowser();
  Dto SetDefaultBrowser();

  // Profiles that move. ExportInstance writes an archive of a stopped instance (kStillRunning
  // while its browser runs) to path: its profile without caches, crash reports and locks, and
  // first a manifest with the browser type, the version that last wrote the profile, its own
  // launch settings and remark, and the time; written whole or not at all. ImportInstance
  // makes a new instance of such an archive (the names as AddInstance takes them;
  // kArchiveTypeDiffers when its browser type is not the workspace's), its settings restored;
  // every entry is checked, and nothing is left of a refused or cancelled one.
  // DuplicateInstance copies a stopped instance through the same code. Progress goes to the
  // page as kTransferProgressEvent; CancelInstances cancels them as it cancels bulk work.
  // An archive is data: its remark, start pages and proxy (each as a save checks it) are kept,
  // the options it would give the browser's process (extra arguments, automation) are not.
  // InspectArchive answers {"browserType","arguments"}: those options as a start would pass
  // them, [] for none. ImportInstanceWithArgs imports as ImportInstance does and keeps them,
  // once they are exactly the args the user was shown and agreed to (kArchiveArgsChanged,
  // nothing made, when the archive now holds others). A copy keeps its instance's own.
  Dto ExportInstance(std::string name, std::string path);
  Dto ImportInstance(std::string path, std::string name);
  Dto InspectArchive(std::string path);
  Dto ImportInstanceWithArgs(std::string path, std::string name, std::vector<std::string> args);
  Dto DuplicateInstance(std::string name, std::string newName);
  // The native save dialog for an instance's archive, "<name>.lumoset-profile" suggested in
  // the home directory, and the open dialog for one to import: the chosen path, or null when
  // none was chosen.
  Dto ChooseExportFile(std::string name);
  Dto ChooseImportFile();

  // Whether the instance's profile was last written by a newer browser than the workspace's:
  // {"profileVersion","browserVersion","newer"}, a version null where it cannot be read (and
  // newer then false). The browser is asked only when the profile records a version.
  Dto CheckProfileVersion(std::string name);

  // The profiles of the browsers installed for this user (browser/importable_profiles.h):
  // [{"browser","type","name","path","size","running"}] (null when none), size the bytes a
  // copy holds. And a
  // new instance of the workspace made of one of them, found by its path (kNotImportable for
  // any other): its browser type must be the workspace's (kProfileTypeDiffers), its browser
  // must not hold it (kSourceBrowserRunning), and the names are as AddInstance takes them. The
  // source is only read. A Chromium profile becomes the instance's Default with a Local State
  // that names it; a Firefox profile becomes the instance's profile as it is. Copied into a
  // temporary directory beside the instance and renamed into place once whole; progress as
  // kTransferProgressEvent ("import"), cancelled by CancelInstances, leaving nothing.
  Dto ListImportableProfiles();
  Dto ImportProfile(std::string path, std::string name);

  // Renaming and deleting (to the trash, or for good) a workspace with all its instances.
  Dto RenameWorkspace(std::string name, std::string newName);
  Dto DeleteWorkspace(std::string name);
  Dto PurgeWorkspace(std::string name);

  // Shared workspaces: the current workspace linked to a WebDAV folder (remote.json beside
  // settings.json; the password in the secret store, never in a file or an answer).
  // SaveWorkspaceRemote checks the url (kRemoteUrlInvalid), saves url and user, and the
  // password unless it is empty (kNoSecretStore, with url and user saved, where no secret store
  // runs); an empty url unlinks the workspace and removes its password. LoadWorkspaceRemote
  // answers {"url","user","hasPassword"}, null when not linked. TestWorkspaceRemote answers
  // null once the folder was reached with the credentials and a lock was taken and released
  // there, else the message of the step that failed.
  Dto SaveWorkspaceRemote(WorkspaceRemote remote);
  Dto LoadWorkspaceRemote();
  Dto TestWorkspaceRemote();
  // The instances of the shared workspace that another machine holds, from one PROPFIND of the
  // workspace's folder: [{"name","host","user","since"}], null when none (or not linked).
  Dto ListInstanceHolders();
  // Each instance here or on the server: [{"name","localVersion","serverVersion","unsynced",
  // "remoteOnly","conflict","damaged"}] by name, a version null where there is no copy (or the
  // server's record is damaged), "conflict" the instance the last conflicting copy of it went
  // to (or null), "damaged" whether its record on the server cannot be read; null when not
  // linked.
  Dto ListInstanceSync();

  // Where a program drives the browser of an instance started with automation on:
  // {"port":..,"webSocketDebuggerUrl":..} once the browser listens, waiting up to
  // kDebugAddressWait for it after a start.
  Dto GetInstanceDebugAddress(std::string name);
};

}  // namespace lumoset
