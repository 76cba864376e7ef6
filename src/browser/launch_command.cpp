#include "browser/launch_command.h"

#include "browser/automation.h"

namespace lumoset {

std::optional<std::vector<std::string>> profileArguments(std::string_view browserType, const std::string& profileDir) {
  if (browserType == "chrome" || browserType == "edge")
    return std::vector<std::string>{"--user-data-dir=" + profileDir};
  if (browserType == "firefox") return std::vector<std::string>{"--profile", profileDir};
  return std::nullopt;
}

std::optional<std::vector<std::string>> launchArguments(std::string_view browserType, const std::string& profileDir,
                                                        const LaunchSettings& settings) {
  std::optional<std::vector<std::string>> arguments = profileArguments(browserType, profileDir);
  if (!arguments) return std::nullopt;
  if (settings.automation) {
    for (std::string& argument : automationArguments(browserType)) arguments->push_back(std::move(argument));
  }
  for (std::string& argument : settingsArguments(settings, browserType)) arguments->push_back(std::move(argument));
  return arguments;
}

}  // namespace lumoset
