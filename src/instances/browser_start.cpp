#include "instances/browser_start.h"

#include <optional>
#include <string>
#include <utility>

#include "base/bracket_list.h"
#include "browser/launch_plan.h"
#include "instances/child_environment.h"
#include "instances/hooks.h"
#include "instances/instance_records.h"
#include "instances/private_profile.h"
#include "instances/profile_prep.h"
#include "instances/profile_version_check.h"
#include "instances/start_settings.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/launch.h"
#include "service/answers.h"
#include "store/conf.h"

namespace lumoset {
namespace {

// The plan of the start; a refusal the start asked of profileRefusal before cannot come here.
Outcome<LaunchPlan> planned(const LaunchInput& input) {
  Result<LaunchPlan, ProfileRefusal> plan = planLaunch(input);
  if (!plan) return fail(profileRefused(plan.error()));
  return std::move(plan).value();
}

// Starts the plan's program with its arguments, the browser's environment and, where the plan
// keeps it, its standard error; the browser's pid.
Outcome<int> launch(Context ctx, const LaunchPlan& plan) {
  const Result<int> started =
      plan.errorLog ? platform::launchDetached(plan.program, plan.arguments, browserEnvironment(), *plan.errorLog)
                    : platform::launchDetached(plan.program, plan.arguments, browserEnvironment());
  if (!started) return fail(cannotDo(ctx, Fault::StartFailed, started.error()));
  return *started;
}

void recordStart(Context ctx, const InstanceTarget& target) {
  if (!target.workspace.name.empty()) recordStarted(ctx, target.workspace.dir, target.name);
}

// The browser of this profile runs: a process started with the same profile hands the link over
// to it and ends. Its own settings are already in force.
Outcome<void> handOver(Context ctx, const InstanceTarget& target, const WorkspaceConf& conf, const std::string& url) {
  const Outcome<LaunchPlan> plan = planned({conf.BrowserPath, conf.BrowserType, target.profileDir, std::nullopt, url});
  if (!plan) return fail(plan.error());
  LogInfo(ctx, "浏览器路径: " + plan->program + ", 打开链接参数: " + bracketList(plan->arguments));
  if (const Outcome<int> handed = launch(ctx, *plan); !handed) return fail(handed.error());
  recordStart(ctx, target);
  return {};
}

// The start with the instance's launch settings, read once the parts of the start have made the
// profile ready (a shared instance's settings travel with its profile): planned, the profile
// made ready as planned, launched, remembered and recorded. The browser's pid.
Outcome<int> startWithSettings(Session& session, const InstanceTarget& target, const WorkspaceConf& conf,
                               const std::optional<std::string>& url) {
  const Context ctx = session.ctx;
  Outcome<LaunchSettings> settings = startSettings(ctx, target.workspace.dir, target.name);
  if (!settings) return fail(std::move(settings).error());
  const Outcome<LaunchPlan> plan =
      planned({conf.BrowserPath, conf.BrowserType, target.profileDir, std::move(settings).value(), url});
  if (!plan) return fail(plan.error());
  if (const Outcome<void> ready = prepareProfile(ctx, target.profileDir, *plan); !ready) return fail(ready.error());
  LogInfo(ctx, "浏览器路径: " + plan->program + ", 启动参数: " + bracketList(plan->arguments));
  const Outcome<int> started = launch(ctx, *plan);
  if (!started) return started;
  session.launches->remember(target.profileDir, *started);
  recordStart(ctx, target);
  LogInfo(ctx, "启动浏览器成功");
  return started;
}

}  // namespace

Outcome<void> startBrowser(Session& session, const InstanceTarget& target, const StartRequest& request) {
  const Context ctx = session.ctx;
  const Outcome<WorkspaceConf> conf = workspaceBrowser(ctx, target);
  if (!conf) return fail(conf.error());
  if (const Result<void> found = platform::statPath(conf->BrowserPath);
      !found && platform::isNotFound(found.error().err)) {
    return refuse(Fault::NoExecutable);
  }
  // Before anything is touched: the older browser would rewrite the profile's version as its own.
  const bool handingOver = request.running && request.url;
  if (!request.force && !handingOver) {
    if (std::optional<Failure> refused = refusedAsNewer(session, target, *conf)) return fail(std::move(*refused));
  }
  // The profile directory is neither checked nor created: that is the browser's affair. One made
  // open to other users before profiles were private is closed now.
  closeProfile(ctx, target.profileDir);
  if (const std::optional<ProfileRefusal> refusal = profileRefusal(conf->BrowserPath, conf->BrowserType)) {
    return fail(profileRefused(*refusal));
  }
  if (handingOver) return handOver(ctx, target, *conf, *request.url);
  // The parts of the start (a shared instance's lease, the server's newer profile brought down)
  // come before the launch settings are read: they travel with the profile.
  Outcome<StartParts> parts = askStarting(session, target);
  if (!parts) return fail(std::move(parts).error());
  Outcome<int> started = startWithSettings(session, target, *conf, request.url);
  parts->launched(started ? *started : 0);
  if (!started) return fail(std::move(started).error());
  return {};
}

Failure profileRefused(ProfileRefusal refusal) {
  return refuse(refusal == ProfileRefusal::TypeDisagreesWithPath ? Fault::TypeDisagreesWithPath
                                                                 : Fault::UnsupportedType)
      .error;
}

}  // namespace lumoset
