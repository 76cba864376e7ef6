#pragma once
// Launch settings: each instance's own (remark, start pages, proxy, extra arguments,
// automation) and the current workspace's defaults for its instances with its count of
// parallel starts; the remarks of the current workspace's instances, by name. Settings the same
// as before write nothing, so that a directory without settings keeps every byte until one is
// set.
#include <map>
#include <string>

#include "browser/launch_settings.h"
#include "service/failure.h"
#include "service/session.h"
#include "store/settings_store.h"

namespace lumoset {

// The instance's own settings, empty ones where it has none.
Outcome<LaunchSettings> loadInstanceSettings(Session& session, const std::string& name);
// Fault::SettingsRefused, in the words of checkSettings, for settings that are not sound.
Outcome<void> saveInstanceSettings(Session& session, const std::string& name, const LaunchSettings& settings);

Outcome<WorkspaceSettings> loadWorkspaceSettings(Session& session);
// A workspace has no remark; Fault::ParallelStartsInvalid outside 1 to kMaxParallelStarts.
Outcome<void> saveWorkspaceSettings(Session& session, WorkspaceSettings settings);

// The remarks that are not empty, by instance name.
Outcome<std::map<std::string, std::string>> listInstanceRemarks(Session& session);

}  // namespace lumoset
