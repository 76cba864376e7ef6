#pragma once
// The launch settings of one workspace and its instances, in the file settings.json of the
// workspace's directory. conf.json and workspace.json stay as they are: everything new lives
// here. The file is written whole to a temporary name and renamed into place, under the same
// change lock as workspace.json; a missing file means no settings at all.
#include <functional>
#include <map>
#include <string>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "browser/launch_settings.h"

namespace lumoset {

inline constexpr char kSettingsFile[] = "settings.json";

// How many browsers a start of many instances starts at once, unless the workspace says.
inline constexpr int kDefaultParallelStarts = 4;
inline constexpr int kMaxParallelStarts = 32;

struct SettingsFile {
  LaunchSettings workspace;  // "workspace": defaults (no remark)
  // "parallelStarts" in "workspace": how many browsers a start of many starts at once, 1 to
  // kMaxParallelStarts; 0 when not set (kDefaultParallelStarts), and then not written.
  int parallelStarts = 0;
  std::map<std::string, LaunchSettings> instances;  // "instances": by instance name

  int effectiveParallelStarts() const { return parallelStarts > 0 ? parallelStarts : kDefaultParallelStarts; }
};

// The workspace's settings as the page reads and saves them: the defaults of its instances and
// how many of them start at once. As a record: startUrls, proxy, args, automation,
// parallelStarts.
struct WorkspaceSettings {
  WorkspaceSettings() = default;
  WorkspaceSettings(LaunchSettings defaults, int parallelStarts = kDefaultParallelStarts)  // NOLINT: implicit
      : defaults(std::move(defaults)), parallelStarts(parallelStarts) {}

  LaunchSettings defaults;
  int parallelStarts = kDefaultParallelStarts;
};

void to_json(nlohmann::ordered_json& out, const WorkspaceSettings& settings);
// A missing parallelStarts is kDefaultParallelStarts; one of the wrong type throws nlohmann's
// type_error, as LaunchSettings' members do.
void from_json(const nlohmann::json& in, WorkspaceSettings& settings);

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
