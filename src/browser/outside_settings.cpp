/*
 * Builds new LaunchSettings from received ones by starting empty and copying in only what is
 * wanted, so a field not named here stays at its default. travellingPart does the filtering for
 * both callers, which then add args and automation from the archive or from this machine.
 */
#include "browser/outside_settings.h"

#include <algorithm>

#include "browser/automation.h"
#include "browser/split_command.h"

namespace lumoset {

std::vector<std::string> carriedOptions(const LaunchSettings& settings, std::string_view browserType) {
  std::vector<std::string> options = splitCommandLine(settings.args);
  if (settings.automation) {
    const std::vector<std::string> port = automationArguments(browserType);
    options.insert(options.end(), port.begin(), port.end());
  }
  return options;
}

LaunchSettings travellingPart(const LaunchSettings& outside) {
  LaunchSettings kept;
  kept.remark = outside.remark;
  // A start page passes the check a saved one passes; about:blank is no start page.
  std::copy_if(outside.startUrls.begin(), outside.startUrls.end(), std::back_inserter(kept.startUrls),
               [](const std::string& url) {
                 // Each URL is checked alone in otherwise default settings, so one bad page drops
                 // only itself and the others keep their order.
                 LaunchSettings one;
                 one.startUrls = {url};
                 return !checkSettings(one);
               });
  LaunchSettings proxy;
  proxy.proxy = outside.proxy;
  // A proxy that fails is dropped without an error, leaving kept.proxy at its default.
  if (!checkSettings(proxy)) kept.proxy = outside.proxy;
  return kept;
}

LaunchSettings settingsFromArchive(const LaunchSettings& archive, bool keepOptions) {
  LaunchSettings kept = travellingPart(archive);
  if (keepOptions) {
    kept.args = archive.args;
    kept.automation = archive.automation;
  }
  return kept;
}

LaunchSettings settingsFromServer(const LaunchSettings& server, const LaunchSettings& here) {
  LaunchSettings kept = travellingPart(server);
  kept.args = here.args;
  kept.automation = here.automation;
  return kept;
}

}  // namespace lumoset
