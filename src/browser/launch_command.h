#pragma once
// The argument vector a browser starts with for an instance, made in one place: a start uses
// it, and so does the page's view of what an instance starts with, so the two cannot differ.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/launch_settings.h"

namespace lumoset {

// The arguments that give the browser of the type the profile at profileDir:
// "--user-data-dir=<dir>" for chrome and edge, "--profile" "<dir>" for firefox; nullopt for a
// type Lumoset does not start.
std::optional<std::vector<std::string>> profileArguments(std::string_view browserType, const std::string& profileDir);

// Everything after the program: the profile's arguments, the automation port's when it is on,
// then the settings' own (settingsArguments: extra arguments, proxy, start pages). nullopt for
// a type Lumoset does not start.
std::optional<std::vector<std::string>> launchArguments(std::string_view browserType, const std::string& profileDir,
                                                        const LaunchSettings& settings);

}  // namespace lumoset
