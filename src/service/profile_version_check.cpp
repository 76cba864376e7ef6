// Whether a profile was last written by a newer browser than the one about to open it: such a
// browser may drop what it does not know of the profile's databases.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "browser/profile_version.h"
#include "platform/run_program.h"
#include "service/answers.h"
#include "service/home_event.h"
#include "service/shared_instance.h"
#include "service/targets.h"
#include "store/conf.h"

namespace lumoset {
namespace {

// A browser answers --version at once; one that does not is not waited for longer.
constexpr std::chrono::seconds kVersionLimit{10};

// The browser's own version from its --version line, asked once per program path.
std::optional<std::string> browserVersion(BrowserVersions& versions, const std::string& program) {
  {
    const std::lock_guard<std::mutex> lock(versions.mutex);
    if (const auto known = versions.byPath.find(program); known != versions.byPath.end()) return known->second;
  }
  std::optional<std::string> version;
  if (const auto ran = platform::runProgram(program, {"--version"}, kVersionLimit); ran && ran->status == 0) {
    version = versionInText(ran->out);
  }
  const std::lock_guard<std::mutex> lock(versions.mutex);
  return versions.byPath.emplace(program, version).first->second;
}

nlohmann::ordered_json versionValue(const std::optional<std::string>& version) {
  return version ? nlohmann::ordered_json(*version) : nlohmann::ordered_json(nullptr);
}

}  // namespace

Dto HomeEvent::CheckProfileVersion(std::string name) {
  const Result<InstanceTarget, Dto> target = instanceTarget(*this, name, Presence::Required, Presence::Required);
  if (!target) return target.error();
  const Result<WorkspaceConf> conf = readWorkspaceConf(target->workspace.name);
  if (!conf) return cannotAnswer(ctx, kRecordUnreadable, conf.error());

  // A shared instance about to be brought down is checked against the version that wrote the
  // server's profile.
  std::optional<std::string> profile = sharedProfileVersion(*this, *target);
  if (!profile) profile = profileBrowserVersion(conf->BrowserType, target->profileDir);
  std::optional<std::string> browser;
  if (profile && !conf->BrowserPath.empty()) browser = browserVersion(*browserVersions, conf->BrowserPath);
  nlohmann::ordered_json data = nlohmann::ordered_json::object();
  data["profileVersion"] = versionValue(profile);
  data["browserVersion"] = versionValue(browser);
  data["newer"] = profile && browser && compareVersions(*profile, *browser) > 0;
  return success(jsonData(std::move(data)));
}

}  // namespace lumoset
