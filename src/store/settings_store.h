#pragma once
// The launch settings of one workspace and its instances, in the file settings.json of the
// workspace's directory. conf.json and workspace.json stay as they are: everything new lives
// here. The file is written whole to a temporary name and renamed into place, under the same
// change lock as workspace.json; a missing file means no settings at all.
#include <functional>
#include <map>
#include <string>

#include "base/result.h"
#include "browser/launch_settings.h"

namespace lumoset {

inline constexpr char kSettingsFile[] = "settings.json";

struct SettingsFile {
  LaunchSettings workspace;                         // "workspace": defaults (no remark)
  std::map<std::string, LaunchSettings> instances;  // "instances": by instance name
};

// The settings of the workspace at workspaceDir; empty when it has no file. A file that
// cannot be read or does not decode is a failure, never taken as empty.
Result<SettingsFile> readSettings(const std::string& workspaceDir);

// What the named instance of the workspace at workspaceDir starts with: its own settings over
// the workspace's, as the file holds them (not checked again).
Result<LaunchSettings> instanceSettings(const std::string& workspaceDir, const std::string& instance);

enum class SettingsFailure {
  Unreadable,  // the file (or its directory's lock) cannot be read: nothing was changed
  NotSaved,    // the changed settings could not be written
};

// Reads the settings, lets change edit them and writes them back, all under the change lock.
// change answers false to write nothing. A file that cannot be read is not replaced, and
// change is then not called.
Result<void, ErrorOf<SettingsFailure>> changeSettings(const std::string& workspaceDir,
                                                      const std::function<bool(SettingsFile&)>& change);

}  // namespace lumoset
