// Opening a link in an instance: OpenUrl.
#include <string>
#include <utility>

#include "browser/browser_state.h"
#include "browser/launch_settings.h"
#include "service/answers.h"
#include "service/browser_start.h"
#include "service/home_event.h"
#include "service/targets.h"

namespace lumoset {

Dto HomeEvent::OpenUrl(std::string name, std::string url) {
  // Checked before anything else: a text that is not such a link reaches no browser.
  if (!isOpenableUrl(url)) return failure(kUnsupportedLink);
  const Result<InstanceTarget, Dto> target = instanceTarget(*this, name, Presence::Required, Presence::Required);
  if (!target) return target.error();
  const bool running = probeProfile(target->profileDir, launches->pidFor(target->profileDir)).running;
  LogInfo(ctx, "打开链接: " + name + (running ? " (运行中)" : ""));
  return startBrowser(*this, *target, StartRequest{std::move(url), running});
}

}  // namespace lumoset
