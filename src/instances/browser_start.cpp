#include "instances/browser_start.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/bracket_list.h"
#include "browser/automation.h"
#include "browser/browser_family.h"
#include "browser/launch_command.h"
#include "browser/launch_settings.h"
#include "instances/child_environment.h"
#include "instances/instance_records.h"
#include "instances/private_profile.h"
#include "instances/profile_version_check.h"
#include "instances/start_settings.h"
#include "instances/start_settle.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/launch.h"
#include "service/answers.h"
#include "sharing/shared_instance.h"
#include "store/conf.h"

namespace lumoset {

namespace {

Dto startWithSettings(Session& home, const InstanceTarget& target, const std::optional<std::string>& url,
                      const WorkspaceConf& conf, int& pid);

}  // namespace

Dto startBrowser(Session& home, const InstanceTarget& target, const StartRequest& request) {
  const std::optional<std::string>& url = request.url;
  const Context ctx = home.ctx;
  const std::string& name = target.name;
  const Result<WorkspaceConf> read = readWorkspaceConf(target.workspace.name);
  if (!read) return cannotAnswer(ctx, kRecordUnreadable, read.error());

  const WorkspaceConf& conf = *read;
  if (conf.BrowserPath.empty()) return failure(kNoBrowserPath);
  if (const Result<void> found = platform::statPath(conf.BrowserPath);
      !found && platform::isNotFound(found.error().err)) {
    return failure(kNoExecutable);
  }
  // Before anything is touched: the older browser would rewrite the profile's version as its own.
  const bool handOver = request.running && url;
  if (!request.force && !handOver) {
    if (std::optional<Dto> refused = refusedAsNewer(home, target, conf)) return std::move(*refused);
  }

  // The profile directory is neither checked nor created: that is the browser's affair. One made
  // open to other users before profiles were private is closed now.
  const std::string& instanceDir = target.profileDir;
  closeProfile(ctx, instanceDir);
  Result<std::vector<std::string>, ProfileRefusal> profile =
      profileArguments(conf.BrowserPath, conf.BrowserType, instanceDir);
  if (!profile) return profileRefused(profile.error());
  if (handOver) {
    std::vector<std::string> arguments = std::move(*profile);
    // The browser of this profile runs: a process started with the same profile hands the
    // link over to it and ends. Its own settings are already in force.
    arguments.push_back(*url);
    LogInfo(ctx, "浏览器路径: " + conf.BrowserPath + ", 打开链接参数: " + bracketList(arguments));
    const Result<int> handed = platform::launchDetached(conf.BrowserPath, arguments, browserEnvironment());
    if (!handed) return cannotAnswer(ctx, kStartFailed, handed.error());
    if (!target.workspace.name.empty()) recordStarted(ctx, target.workspace.dir, name);
    return success();
  }
  // A shared instance's lease is taken, and the server's newer profile brought down, before the
  // launch settings are read: they travel with the profile.
  Outcome<InstanceHooks::AfterLaunch> shared = sharedStart(home, target);
  if (!shared) return answerOf(std::move(shared).error());
  int pid = 0;
  Dto answer = startWithSettings(home, target, url, conf, pid);
  (*shared)(answer.IsSuccess() ? pid : 0);
  return answer;
}

Dto profileRefused(ProfileRefusal refusal) {
  return failure(refusal == ProfileRefusal::TypeDisagreesWithPath ? kTypeDisagreesWithPath : kUnsupportedType);
}

namespace {

Dto startWithSettings(Session& home, const InstanceTarget& target, const std::optional<std::string>& url,
                      const WorkspaceConf& conf, int& pid) {
  const Context ctx = home.ctx;
  const std::string& name = target.name;
  const std::string& workspaceDir = target.workspace.dir;
  const std::string& instanceDir = target.profileDir;
  // The launch settings follow the profile's own arguments: the automation port's, extra
  // arguments, the proxy, the start pages. Firefox reads its proxy from the profile's user.js.
  Result<LaunchSettings, Dto> settings = startSettings(ctx, workspaceDir, name);
  if (!settings) return std::move(settings).error();
  // A link opens in place of the start pages.
  if (url) settings->startUrls = {*url};
  if (settings->automation) {
    // The port file of an earlier run goes first; the port's arguments come with the rest.
    if (const Result<std::vector<std::string>> port = automationStart(instanceDir, conf.BrowserType); !port) {
      return cannotAnswer(ctx, kStartFailed, port.error());
    }
  }
  const std::vector<std::string> arguments =
      *launchArguments(conf.BrowserPath, conf.BrowserType, instanceDir, *settings);
  if (familyOf(conf.BrowserType).proxyPlace == ProxyPlace::UserJs) {
    if (std::optional<Dto> refused = writeFirefoxProxy(ctx, instanceDir, settings->proxy)) return std::move(*refused);
  }

  LogInfo(ctx, "浏览器路径: " + conf.BrowserPath + ", 启动参数: " + bracketList(arguments));
  // Its standard error is kept, so that a browser that ends at once can be told why.
  const Result<int> started =
      platform::launchDetached(conf.BrowserPath, arguments, browserEnvironment(), browserErrorLogPath(instanceDir));
  if (!started) return cannotAnswer(ctx, kStartFailed, started.error());
  home.launches->remember(instanceDir, *started);
  pid = *started;
  if (!target.workspace.name.empty()) recordStarted(ctx, workspaceDir, name);
  LogInfo(ctx, "启动浏览器成功");
  return success();
}

}  // namespace

}  // namespace lumoset
