#include "instances/open_url.h"

#include "browser/browser_state.h"
#include "browser/launch_settings.h"
#include "instances/browser_start.h"
#include "service/targets.h"

namespace lumoset {
namespace {

Outcome<void> opened(Session& session, const std::string& name, const std::string& url, bool force) {
  // Checked before anything else: a text that is not such a link reaches no browser.
  if (!isOpenableUrl(url)) return refuse(Fault::UnsupportedLink);
  const Outcome<InstanceTarget> target = instanceTarget(session, name, Presence::Required, Presence::Required);
  if (!target) return fail(target.error());
  const bool running = probeProfile(target->profileDir, session.launches->pidFor(target->profileDir)).running;
  LogInfo(session.ctx, "打开链接: " + name + (running ? " (运行中)" : ""));
  return startBrowser(session, *target, StartRequest{url, running, force});
}

}  // namespace

Outcome<void> openUrl(Session& session, const std::string& name, const std::string& url) {
  return opened(session, name, url, false);
}

Outcome<void> forceOpenUrl(Session& session, const std::string& name, const std::string& url) {
  return opened(session, name, url, true);
}

}  // namespace lumoset
