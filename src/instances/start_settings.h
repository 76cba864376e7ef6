#pragma once
// What a start reads of the store before it plans the launch (browser/launch_plan.h): the
// workspace's browser, and the settings the instance starts with.
#include <string>

#include "browser/launch_settings.h"
#include "service/failure.h"
#include "service/shell_context.h"
#include "service/targets.h"
#include "store/conf.h"

namespace lumoset {

// The record of the instance's workspace, which has to name a browser: Fault::RecordUnreadable
// (logged) or Fault::NoBrowserPath.
Outcome<WorkspaceConf> workspaceBrowser(Context ctx, const InstanceTarget& target);

// What the named instance of the workspace at workspaceDir starts with: its own settings over
// the workspace's, checked again (the file may have been edited by hand):
// Fault::SettingsUnreadable, or Fault::SettingsRefused in the words of the check.
Outcome<LaunchSettings> startSettings(Context ctx, const std::string& workspaceDir, const std::string& name);

}  // namespace lumoset
