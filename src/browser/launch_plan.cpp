#include "browser/launch_plan.h"

#include <utility>

#include "browser/automation.h"
#include "browser/browser_family.h"
#include "browser/profile_files.h"
#include "platform/paths.h"

namespace lumoset {

std::optional<std::string> ProfilePrefs::over(const std::optional<std::string>& current) const {
  const std::string now = current.value_or("");
  // Once the file holds the block it keeps it, so that a proxy taken away is set back.
  if (proxy.empty() && !holdsProxyBlock(now)) return std::nullopt;
  std::string wanted = firefoxUserJs(now, proxy);
  if (wanted == now) return std::nullopt;
  return wanted;
}

Result<LaunchPlan, ProfileRefusal> planLaunch(const LaunchInput& input) {
  LaunchPlan plan;
  plan.program = input.program;
  if (!input.settings) {
    Result<std::vector<std::string>, ProfileRefusal> profile =
        profileArguments(input.program, input.browserType, input.profileDir);
    if (!profile) return fail(profile.error());
    plan.arguments = std::move(profile).value();
    if (input.url) plan.arguments.push_back(*input.url);
    return plan;
  }
  LaunchSettings settings = *input.settings;
  if (input.url) settings.startUrls = {*input.url};
  // The launch settings follow the profile's own arguments: the automation port's, extra
  // arguments, the proxy, the start pages.
  Result<std::vector<std::string>, ProfileRefusal> arguments =
      launchArguments(input.program, input.browserType, input.profileDir, settings);
  if (!arguments) return fail(arguments.error());
  plan.arguments = std::move(arguments).value();
  // The port file of an earlier run goes first, so that the address read afterwards is this
  // run's.
  if (settings.automation && !portFileName(input.browserType).empty()) {
    plan.staleFiles.emplace_back(portFileName(input.browserType));
  }
  // Firefox reads its proxy from the profile's user.js.
  if (familyOf(input.browserType).proxyPlace == ProxyPlace::UserJs)
    plan.prefs = ProfilePrefs{"user.js", settings.proxy};
  plan.errorLog = browserErrorLogPath(input.profileDir);
  return plan;
}

std::optional<ProfileRefusal> profileRefusal(std::string_view program, std::string_view browserType) {
  const Result<std::vector<std::string>, ProfileRefusal> profile = profileArguments(program, browserType, {});
  if (profile) return std::nullopt;
  return profile.error();
}

std::string browserErrorLogPath(const std::string& profileDir) {
  return platform::joinPath({profileDir, std::string(kBrowserErrorLog)});
}

}  // namespace lumoset
