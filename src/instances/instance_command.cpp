// What an instance starts with, as the 修改 dialog shows it: the program and the whole argument
// vector, made by the same function a start makes them with, from the settings as saved.
#include <optional>
#include <string>
#include <vector>

#include "browser/launch_command.h"
#include "home/home_event.h"
#include "instances/browser_start.h"
#include "instances/start_settings.h"
#include "service/answers.h"
#include "service/targets.h"
#include "store/conf.h"

namespace lumoset {

Dto HomeEvent::GetInstanceCommand(std::string name) {
  const Outcome<InstanceTarget> target = instanceTarget(*this, name, Presence::Required, Presence::Required);
  if (!target) return answerOf(target.error());
  const Result<WorkspaceConf> conf = readWorkspaceConf(target->workspace.name);
  if (!conf) return cannotAnswer(ctx, kRecordUnreadable, conf.error());
  if (conf->BrowserPath.empty()) return failure(kNoBrowserPath);
  // Settings a start would refuse answer as the start would.
  Result<LaunchSettings, Dto> settings = startSettings(ctx, target->workspace.dir, name);
  if (!settings) return std::move(settings).error();
  const Result<std::vector<std::string>, ProfileRefusal> arguments =
      launchArguments(conf->BrowserPath, conf->BrowserType, target->profileDir, *settings);
  if (!arguments) return profileRefused(arguments.error());
  std::vector<std::string> command{conf->BrowserPath};
  command.insert(command.end(), arguments->begin(), arguments->end());
  return success(std::move(command));
}

}  // namespace lumoset
