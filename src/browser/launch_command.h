#pragma once
// The argument vector a browser starts with for an instance, made in one place: a start uses
// it, and so does the page's view of what an instance starts with, so the two cannot differ.
// No program is given the profile option of the other browser family than its own.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "browser/launch_settings.h"

namespace lumoset {

// Why a program gets no profile: the type is not one Lumoset starts, or the program's name
// names a browser of the other family than the type's (typeDisagreesWithPath).
enum class ProfileRefusal { UnsupportedType, TypeDisagreesWithPath };

// The arguments that give the program, a browser of the type, the profile at profileDir:
// "--user-data-dir=<dir>" for chrome and edge, "--profile" "<dir>" for firefox.
Result<std::vector<std::string>, ProfileRefusal> profileArguments(std::string_view program,
                                                                  std::string_view browserType,
                                                                  const std::string& profileDir);

// Everything after the program: the profile's arguments, the automation port's when it is on,
// then the settings' own (settingsArguments: extra arguments, proxy, start pages); refused as
// profileArguments refuses.
Result<std::vector<std::string>, ProfileRefusal> launchArguments(std::string_view program, std::string_view browserType,
                                                                 const std::string& profileDir,
                                                                 const LaunchSettings& settings);

}  // namespace lumoset
