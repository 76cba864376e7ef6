// Whether a profile was last written by a newer browser than the one about to open it: such a
// browser may drop what it does not know of the profile's databases.
#include "instances/profile_version_check.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "browser/profile_version.h"
#include "instances/hooks.h"
#include "platform/run_program.h"
#include "service/answers.h"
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

bool ProfileVersions::newer() const { return profile && browser && compareVersions(*profile, *browser) > 0; }

void to_json(nlohmann::ordered_json& out, const ProfileVersions& versions) {
  out = nlohmann::ordered_json::object();
  out["profileVersion"] = versionValue(versions.profile);
  out["browserVersion"] = versionValue(versions.browser);
  out["newer"] = versions.newer();
}

ProfileVersions profileVersions(Session& session, const InstanceTarget& target, const WorkspaceConf& conf) {
  // An instance about to be brought in is checked against the version that wrote the incoming
  // profile.
  ProfileVersions versions{incomingVersion(session, target), std::nullopt};
  if (!versions.profile) versions.profile = profileBrowserVersion(conf.BrowserType, target.profileDir);
  if (versions.profile && !conf.BrowserPath.empty()) {
    versions.browser = browserVersion(*session.browserVersions, conf.BrowserPath);
  }
  return versions;
}

std::optional<Failure> refusedAsNewer(Session& session, const InstanceTarget& target, const WorkspaceConf& conf) {
  const ProfileVersions versions = profileVersions(session, target, conf);
  if (!versions.newer()) return std::nullopt;
  LogInfo(session.ctx, "配置文件来自更新版本的浏览器, 未启动: " + target.name + " (" + *versions.profile + " > " +
                           *versions.browser + ")");
  nlohmann::ordered_json data = nlohmann::ordered_json::object();
  data["profileVersion"] = *versions.profile;
  data["browserVersion"] = *versions.browser;
  return refuse(Fault::NewerProfile, jsonData(std::move(data))).error;
}

std::optional<ProfileVersions> newerVersionsOf(const Failure& failure) {
  if (failure.kind != Fault::NewerProfile) return std::nullopt;
  const auto* data = std::get_if<JsonData>(&failure.data);
  if (!data || !data->value || !data->value->is_object()) return std::nullopt;
  const auto text = [&](const char* key) -> std::optional<std::string> {
    const auto found = data->value->find(key);
    if (found == data->value->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  ProfileVersions versions{text("profileVersion"), text("browserVersion")};
  if (!versions.profile || !versions.browser) return std::nullopt;
  return versions;
}

Outcome<ProfileVersions> checkProfileVersion(Session& session, const std::string& name) {
  const Outcome<InstanceTarget> target = instanceTarget(session, name, Presence::Required, Presence::Required);
  if (!target) return fail(target.error());
  const Result<WorkspaceConf> conf = readWorkspaceConf(target->workspace.name);
  if (!conf) return fail(cannotDo(session.ctx, Fault::RecordUnreadable, conf.error()));
  return profileVersions(session, *target, *conf);
}

}  // namespace lumoset
