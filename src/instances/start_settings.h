#pragma once
// What a start takes from the launch settings: the settings an instance starts with, and the
// proxy written into a Firefox profile before it starts.
#include <optional>
#include <string>

#include "base/result.h"
#include "browser/launch_settings.h"
#include "service/dto.h"
#include "service/shell_context.h"

namespace lumoset {

// What the named instance of the workspace at workspaceDir starts with: its own settings over
// the workspace's, checked again (the file may have been edited by hand); or the answer that
// refuses the start.
Result<LaunchSettings, Dto> startSettings(Context ctx, const std::string& workspaceDir, const std::string& name);

// Writes the proxy into the user.js of the Firefox profile at profileDir before a start,
// every other line of the file kept. A profile that never had a proxy is left alone. The
// answer refusing the start when the file cannot be written.
std::optional<Dto> writeFirefoxProxy(Context ctx, const std::string& profileDir, const std::string& proxy);

}  // namespace lumoset
