#pragma once
// Launch settings that come from outside this machine's user: an archive's manifest, a shared
// instance's profile from the server. Their remark, start pages and proxy are data and travel,
// each start page and the proxy only when it passes the same checks as the user's own. What
// becomes an option of the browser's process (the extra arguments, the automation port, which
// opens a debugging port any program of this machine can drive) is an instruction: from an
// archive it is kept only when this machine's user agrees to exactly those options, from a
// server never; there each machine keeps its own.
#include <string>
#include <string_view>
#include <vector>

#include "browser/launch_settings.h"

namespace lumoset {

// The options of the process that the settings carry: their extra arguments as a start passes
// them, then the automation port's arguments for the type when automation is on; none for
// settings that carry none.
std::vector<std::string> carriedOptions(const LaunchSettings& settings, std::string_view browserType);

// What of outside settings travels: the remark, every start page that passes the check of a
// saved one, the proxy when it passes it too; no arguments and no automation.
LaunchSettings travellingPart(const LaunchSettings& outside);

// The settings an instance made from an archive keeps: the travelling part, and the archive's
// arguments and automation too when keepOptions.
LaunchSettings settingsFromArchive(const LaunchSettings& archive, bool keepOptions);

// The settings of a shared instance once the server's profile is here: the server's travelling
// part with this machine's own arguments and automation (here: what the instance had before,
// empty for an instance new to this machine).
LaunchSettings settingsFromServer(const LaunchSettings& server, const LaunchSettings& here);

}  // namespace lumoset
