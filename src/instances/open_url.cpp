// Opening a link in an instance: OpenUrl and ForceOpenUrl.
#include <string>
#include <utility>

#include "browser/browser_state.h"
#include "browser/launch_settings.h"
#include "home/home_event.h"
#include "instances/browser_start.h"
#include "service/answers.h"
#include "service/targets.h"

namespace lumoset {

namespace {

Dto openUrl(HomeEvent& home, const std::string& name, std::string url, bool force) {
  // Checked before anything else: a text that is not such a link reaches no browser.
  if (!isOpenableUrl(url)) return failure(kUnsupportedLink);
  const Outcome<InstanceTarget> target = instanceTarget(home, name, Presence::Required, Presence::Required);
  if (!target) return answerOf(target.error());
  const bool running = probeProfile(target->profileDir, home.launches->pidFor(target->profileDir)).running;
  LogInfo(home.ctx, "打开链接: " + name + (running ? " (运行中)" : ""));
  return startBrowser(home, *target, StartRequest{std::move(url), running, force});
}

}  // namespace

Dto HomeEvent::OpenUrl(std::string name, std::string url) { return openUrl(*this, name, std::move(url), false); }

Dto HomeEvent::ForceOpenUrl(std::string name, std::string url) { return openUrl(*this, name, std::move(url), true); }

}  // namespace lumoset
