#include "instances/debug_address.h"

#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "browser/browser_state.h"
#include "platform/files_inside.h"
#include "platform/network.h"
#include "platform/processes.h"
#include "service/answers.h"
#include "service/targets.h"
#include "store/conf.h"
#include "store/settings_store.h"

namespace lumoset {
namespace {

// The browser's file of its debugging port is a line or two: one larger is not read.
constexpr std::uint64_t kMaxPortFileBytes = 4096;

}  // namespace

Outcome<DebugAddress> instanceDebugAddress(Session& session, const std::string& name) {
  const Outcome<InstanceTarget> at = instanceTarget(session, name, Presence::Required);
  if (!at) return fail(at.error());
  const Result<WorkspaceConf> conf = readWorkspaceConf(at->workspace.name);
  if (!conf) return fail(cannotDo(session.ctx, Fault::RecordUnreadable, conf.error()));
  const Result<LaunchSettings> settings = instanceSettings(at->workspace.dir, name);
  if (!settings) return fail(settingsFailed(session.ctx, {SettingsFailure::Unreadable, settings.error()}));
  if (!settings->automation || portFileName(conf->BrowserType).empty()) return refuse(Fault::NoAutomation);

  const auto giveUp = std::chrono::steady_clock::now() + kDebugAddressWait;
  for (;;) {
    // Asked again each time: the browser may end while it is awaited, or hand over to a
    // process of its own (a browser's first start in a profile may start itself again).
    const BrowserState state = probeProfile(at->profileDir, session.launches->pidFor(at->profileDir));
    if (!state.running) {
      // A process this session has just started may not show its arguments yet, while it is
      // still being executed: it is awaited as long as it lives.
      const int launched = session.launches->pidFor(at->profileDir);
      if (launched == 0 || !platform::processRunning(launched)) return refuse(Fault::NotRunning);
    } else if (const Result<std::vector<std::string>> arguments = platform::processArguments(state.pid);
               arguments && !arguments->empty() && !startedWithAutomation(*arguments)) {
      // A browser started before automation was turned on opens no port.
      return refuse(Fault::NoAutomation);
    }
    // The file is there once the port listens; one left by a browser started elsewhere may
    // name a port that no longer does.
    if (const Result<std::optional<std::string>> content =
            platform::readFileInside(at->profileDir, portFileName(conf->BrowserType), kMaxPortFileBytes);
        content && *content) {
      if (const std::optional<DebugAddress> address = parsePortFile(conf->BrowserType, **content);
          address && platform::acceptsConnections(address->host, address->port)) {
        return *address;
      }
    }
    if (std::chrono::steady_clock::now() >= giveUp) return refuse(Fault::NoDebugAddress);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace lumoset
