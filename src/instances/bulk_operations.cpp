// Acting on many instances at once: StartInstances, StopInstances, RestartInstances,
// DeleteInstances and CancelInstances, and the forced starts and restarts. Every name is checked before anything is
// done; each item then answers as its single operation would, one entry per name in the order given, and progress goes
// to the page as the event kProgressEvent.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/browser_state.h"
#include "home/home_event.h"
#include "instances/start_settle.h"
#include "service/answers.h"
#include "service/targets.h"
#include "sharing/shared_instance.h"
#include "store/settings_store.h"

namespace lumoset {
namespace {

// Stops wait for their browsers to end, which is no work for this machine: many run at once.
constexpr int kParallelStops = 32;
// Deleting moves directories under the workspace's lock: one after the other.
constexpr int kParallelDeletes = 1;

struct Item {
  std::string name;
  std::optional<InstanceTarget> at;  // none when the name was refused
  std::optional<Dto> answer;
};

// Resolves every name before anything is done: a name that is not an instance of the
// workspace is answered at once and nothing is done for it.
std::vector<Item> resolveAll(HomeEvent& home, const std::vector<std::string>& names) {
  std::vector<Item> items;
  items.reserve(names.size());
  for (const std::string& name : names) {
    Item item{name, std::nullopt, std::nullopt};
    Outcome<InstanceTarget> at = instanceTarget(home, name, Presence::Required, Presence::Required);
    if (!at && at.error().kind == Fault::InstanceMissing) {
      // An instance of a shared workspace that only the server has yet.
      if (Outcome<InstanceTarget> remote = instanceTarget(home, name, Presence::Unchecked, Presence::Required);
          remote && onServerOnly(home, *remote)) {
        at = std::move(remote);
      }
    }
    if (at)
      item.at = std::move(at).value();
    else
      item.answer = answerOf(std::move(at).error());
    items.push_back(std::move(item));
  }
  return items;
}

void sendProgress(Context ctx, std::string_view action, std::size_t done, std::size_t total) {
  nlohmann::ordered_json data;
  data["action"] = action;
  data["done"] = done;
  data["total"] = total;
  std::string text;
  appendValue(text, jsonData(std::move(data)));
  Emit(ctx, kProgressEvent, text);
}

// Runs act on every item not yet answered, at most width at a time, in the order given; an
// item not begun when the user cancels answers kCancelled. Sends progress after each item.
Dto runAll(HomeEvent& home, std::string_view action, std::vector<Item> items, int width,
           const std::function<Dto(Item&)>& act) {
  const std::uint64_t generation = home.bulk->cancelled.load();
  const std::size_t total = items.size();
  std::mutex progress;
  std::size_t done = 0;
  const auto finished = [&](Item& item, Dto answer) {
    item.answer = std::move(answer);
    std::lock_guard lock(progress);
    sendProgress(home.ctx, action, ++done, total);
  };

  std::vector<Item*> pending;
  for (Item& item : items) {
    if (!item.answer) pending.push_back(&item);
  }
  sendProgress(home.ctx, action, total - pending.size(), total);
  done = total - pending.size();

  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < pending.size(); i = next++) {
      Item& item = *pending[i];
      if (home.bulk->cancelled.load() != generation) {
        finished(item, failure(kCancelled));
        continue;
      }
      finished(item, act(item));
    }
  };
  const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(std::max(width, 1)), pending.size());
  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) workers.emplace_back(work);
  for (std::thread& worker : workers) worker.join();

  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (Item& item : items) {
    nlohmann::ordered_json entry;
    entry["name"] = item.name;
    entry["code"] = item.answer->Code;
    entry["msg"] = item.answer->Msg;
    // A start refused for a newer profile says which versions, for the question the page asks.
    if (const auto* data = std::get_if<JsonData>(&item.answer->Data);
        item.answer->Msg == kNewerProfile && data && data->value && data->value->is_object()) {
      for (const auto& [key, value] : data->value->items()) entry[key] = value;
    }
    list.push_back(std::move(entry));
  }
  return success(jsonData(std::move(list)));
}

// How many browsers of the workspace start at once.
int parallelStarts(const HomeEvent& home) {
  const Outcome<WorkspaceTarget> target = currentTarget(home, Presence::Unchecked);
  if (!target) return kDefaultParallelStarts;
  // Settings that cannot be read refuse each start with their own answer.
  const Result<SettingsFile> file = readSettings(target->dir);
  return file ? file->effectiveParallelStarts() : kDefaultParallelStarts;
}

Dto startAll(HomeEvent& home, const std::vector<std::string>& names, bool force) {
  return runAll(home, "start", resolveAll(home, names), parallelStarts(home), [&home, force](Item& item) {
    // One already running is left as it is.
    if (probeProfile(item.at->profileDir, home.launches->pidFor(item.at->profileDir)).running) return success();
    // A browser being started holds its place among the parallel starts until it is under way;
    // one that ended at once did not start.
    Dto answer = force ? home.ForceStartInstance(item.name) : home.StartInstance(item.name);
    if (answer.IsSuccess()) {
      if (std::optional<Dto> ended = awaitSettled(home, item.at->profileDir)) return std::move(*ended);
    }
    return answer;
  });
}

Dto restartAll(HomeEvent& home, const std::vector<std::string>& names, bool force) {
  return runAll(home, "restart", resolveAll(home, names), parallelStarts(home), [&home, force](Item& item) {
    Dto answer = force ? home.ForceRestartInstance(item.name) : home.RestartInstance(item.name);
    if (answer.IsSuccess()) {
      if (std::optional<Dto> ended = awaitSettled(home, item.at->profileDir)) return std::move(*ended);
    }
    return answer;
  });
}

}  // namespace

Dto HomeEvent::StartInstances(std::vector<std::string> names) { return startAll(*this, names, false); }

Dto HomeEvent::ForceStartInstances(std::vector<std::string> names) { return startAll(*this, names, true); }

Dto HomeEvent::RestartInstances(std::vector<std::string> names) { return restartAll(*this, names, false); }

Dto HomeEvent::ForceRestartInstances(std::vector<std::string> names) { return restartAll(*this, names, true); }

Dto HomeEvent::StopInstances(std::vector<std::string> names) {
  return runAll(*this, "stop", resolveAll(*this, names), kParallelStops,
                [this](Item& item) { return StopInstance(item.name); });
}

Dto HomeEvent::DeleteInstances(std::vector<std::string> names) {
  return runAll(*this, "delete", resolveAll(*this, names), kParallelDeletes,
                [this](Item& item) { return DeleteInstance(item.name); });
}

Dto HomeEvent::CancelInstances() {
  ++bulk->cancelled;
  return success();
}

}  // namespace lumoset
