/*
 * Plans a start without launching anything, then flattens the plan into one list with the program
 * first. Each step needs the one before it and passes on its failure. A restart relies on that: it
 * calls this while the browser still runs and stops it only when a command comes back.
 */
#include "instances/instance_command.h"

#include <optional>
#include <utility>

#include "browser/launch_plan.h"
#include "instances/browser_start.h"
#include "instances/start_settings.h"
#include "service/targets.h"

namespace lumoset {

Outcome<std::vector<std::string>> instanceCommand(Session& session, const std::string& name) {
  const Outcome<InstanceTarget> target = instanceTarget(session, name, Presence::Required, Presence::Required);
  if (!target) return fail(target.error());
  const Outcome<WorkspaceConf> conf = workspaceBrowser(session.ctx, *target);
  if (!conf) return fail(conf.error());
  // Settings a start would refuse answer as the start would.
  Outcome<LaunchSettings> settings = startSettings(session.ctx, target->workspace.dir, name);
  if (!settings) return fail(std::move(settings).error());
  Result<LaunchPlan, ProfileRefusal> plan =
      planLaunch({conf->BrowserPath, conf->BrowserType, target->profileDir, std::move(settings).value(), std::nullopt});
  if (!plan) return fail(profileRefused(plan.error()));
  // Program P with arguments A and B gives [P, A, B].
  std::vector<std::string> command{std::move(plan->program)};
  command.insert(command.end(), plan->arguments.begin(), plan->arguments.end());
  return command;
}

}  // namespace lumoset
