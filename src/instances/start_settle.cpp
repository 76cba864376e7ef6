#include "instances/start_settle.h"

#include <thread>
#include <vector>

#include "base/utf8.h"
#include "browser/browser_state.h"
#include "browser/launch_plan.h"
#include "platform/launch.h"
#include "platform/processes.h"
#include "service/answers.h"

namespace lumoset {

std::string lastErrorLines(std::string_view text, bool partial) {
  if (partial) {
    const std::size_t first = text.find('\n');
    text = first == std::string_view::npos ? std::string_view() : text.substr(first + 1);
  }
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  const std::size_t from = lines.size() > kErrorLinesTold ? lines.size() - kErrorLinesTold : 0;
  std::string out;
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (!out.empty()) out += '\n';
    for (std::size_t pos = 0; pos < lines[i].size();) {
      const utf8::Rune rune = utf8::decode(lines[i], pos);
      if (rune.value == utf8::kReplacement) {
        utf8::append(out, utf8::kReplacement);
      } else {
        out.append(lines[i].substr(pos, rune.size));
      }
      pos += rune.size;
    }
  }
  return out;
}

std::optional<std::string> endedAtOnce(const Launches& launches, const std::string& profileDir) {
  const int pid = launches.pidFor(profileDir);
  if (pid == 0) return std::nullopt;
  const std::optional<platform::LaunchEnd> end = platform::launchEnded(pid);
  if (!end || end->status == 0 || end->at - launches.startedAt(profileDir) > kStartSettles) return std::nullopt;
  const std::string tail = platform::errorLogTail(browserErrorLogPath(profileDir), kErrorLogTailBytes + 1);
  const bool partial = tail.size() > kErrorLogTailBytes;
  return exitedAtOnceText(end->status,
                          lastErrorLines(partial ? std::string_view(tail).substr(1) : std::string_view(tail), partial));
}

std::optional<Failure> awaitSettled(const Session& session, const std::string& profileDir) {
  const auto giveUp = session.launches->startedAt(profileDir) + kStartSettles;
  const int launched = session.launches->pidFor(profileDir);
  while (std::chrono::steady_clock::now() < giveUp) {
    // A lock counts when a live browser of this profile holds it: one left by an earlier run
    // that crashed does not.
    if (probeProfile(profileDir).running) return std::nullopt;
    if (launched == 0) return std::nullopt;
    // Its end is known once its waiter has reaped it, a moment after it stops running.
    if (platform::launchEnded(launched)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::optional<std::string> ended = endedAtOnce(*session.launches, profileDir);
  if (!ended) return std::nullopt;
  session.launches->claimEndTold(profileDir, launched);
  return refuseSaying(Fault::EndedAtOnce, std::move(*ended)).error;
}

}  // namespace lumoset
