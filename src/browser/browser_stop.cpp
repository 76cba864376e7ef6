#include "browser/browser_stop.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "browser/browser_family.h"
#include "platform/processes.h"

namespace lumoset {
namespace {

using Clock = std::chrono::steady_clock;

// Waits until the condition holds or the deadline passes; true when it held.
template <class Condition>
bool waitUntil(Clock::time_point deadline, std::chrono::milliseconds poll, Condition done) {
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(poll);
  }
}

}  // namespace

Result<void> stopBrowser(int pid, std::string_view browserType, const StopTimes& times) {
  const int group = platform::processGroup(pid);
  const bool leadsGroup = group == pid && group != platform::ownProcessGroup();
  const auto ended = [pid] { return !platform::processRunning(pid); };
  const auto groupEmpty = [group] { return platform::groupMembers(group).empty(); };

  Result<void> asked = platform::signalProcess(pid, familyOf(browserType).quitRequest);
  if (!asked && ended()) return {};
  // A process that cannot be asked (on Windows, one without a window to close) is ended by
  // force at once; any other failure to ask is the answer.
  if (!asked && !platform::cannotBeAsked(asked.error())) return asked;
  const Clock::time_point deadline = Clock::now() + times.grace;
  if (asked && waitUntil(deadline, times.poll, ended)) {
    // Whatever the browser started in its group gets a moment to follow it.
    if (leadsGroup && !waitUntil(std::min(deadline, Clock::now() + times.helpers), times.poll, groupEmpty)) {
      (void)platform::signalGroup(group, platform::Signal::Kill);
    }
    return {};
  }

  // It did not listen: end it by force, with whatever it started.
  Result<void> killed;
  if (leadsGroup) {
    killed = platform::signalGroup(group, platform::Signal::Kill);
  } else {
    const std::vector<int> below = platform::processDescendants(pid);
    killed = platform::signalProcess(pid, platform::Signal::Kill);
    for (int child : below) (void)platform::signalProcess(child, platform::Signal::Kill);
  }
  if (waitUntil(Clock::now() + times.afterKill, times.poll, ended)) return {};
  if (!killed) return killed;
  return fail(
      Error{0, "kill", std::to_string(pid), "process " + std::to_string(pid) + " is still running after SIGKILL"});
}

}  // namespace lumoset
