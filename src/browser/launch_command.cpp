#include "browser/launch_command.h"

#include "browser/automation.h"
#include "browser/browser_family.h"
#include "browser/browser_type.h"

namespace lumoset {

Result<std::vector<std::string>, ProfileRefusal> profileArguments(std::string_view program,
                                                                  std::string_view browserType,
                                                                  const std::string& profileDir) {
  const ArgumentForm& option = familyOf(browserType).profileOption;
  if (option.text.empty()) return fail(ProfileRefusal::UnsupportedType);
  // Chromium takes --profile for nothing and opens the user's own profile; Firefox takes
  // --user-data-dir=<dir> for a page to open.
  if (typeDisagreesWithPath(program, browserType)) return fail(ProfileRefusal::TypeDisagreesWithPath);
  if (option.joined) return std::vector<std::string>{std::string(option.text) + profileDir};
  return std::vector<std::string>{std::string(option.text), profileDir};
}

Result<std::vector<std::string>, ProfileRefusal> launchArguments(std::string_view program, std::string_view browserType,
                                                                 const std::string& profileDir,
                                                                 const LaunchSettings& settings) {
  Result<std::vector<std::string>, ProfileRefusal> arguments = profileArguments(program, browserType, profileDir);
  if (!arguments) return arguments;
  if (settings.automation) {
    for (std::string& argument : automationArguments(browserType)) arguments->push_back(std::move(argument));
  }
  for (std::string& argument : settingsArguments(settings, browserType)) arguments->push_back(std::move(argument));
  return arguments;
}

}  // namespace lumoset
