// Every name is checked before anything is done; each item then answers as its single operation
// would.
#include "instances/bulk_operations.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "browser/browser_state.h"
#include "instances/hooks.h"
#include "instances/instance_lifecycle.h"
#include "instances/instances.h"
#include "instances/start_settle.h"
#include "service/answers.h"
#include "service/targets.h"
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
  std::optional<Outcome<void>> outcome;
};

// Resolves every name before anything is done: a name that is not an instance of the
// workspace is answered at once and nothing is done for it.
std::vector<Item> resolveAll(Session& session, const std::vector<std::string>& names) {
  std::vector<Item> items;
  items.reserve(names.size());
  for (const std::string& name : names) {
    Item item{name, std::nullopt, std::nullopt};
    Outcome<InstanceTarget> at = instanceTarget(session, name, Presence::Required, Presence::Required);
    if (!at && at.error().kind == Fault::InstanceMissing) {
      // An instance of the workspace that is held elsewhere only, so far.
      if (Outcome<InstanceTarget> there = instanceTarget(session, name, Presence::Unchecked, Presence::Required);
          there && heldElsewhere(session, *there)) {
        at = std::move(there);
      }
    }
    if (at)
      item.at = std::move(at).value();
    else
      item.outcome = fail(std::move(at).error());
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
// item not begun when the user cancels answers Fault::Cancelled. Sends progress after each item.
std::vector<BulkItem> runAll(Session& session, std::string_view action, std::vector<Item> items, int width,
                             const std::function<Outcome<void>(Item&)>& act) {
  const std::uint64_t generation = session.bulk->cancelled.load();
  const std::size_t total = items.size();
  std::mutex progress;
  std::size_t done = 0;
  const auto finished = [&](Item& item, Outcome<void> outcome) {
    item.outcome = std::move(outcome);
    std::lock_guard lock(progress);
    sendProgress(session.ctx, action, ++done, total);
  };

  std::vector<Item*> pending;
  for (Item& item : items) {
    if (!item.outcome) pending.push_back(&item);
  }
  sendProgress(session.ctx, action, total - pending.size(), total);
  done = total - pending.size();

  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < pending.size(); i = next++) {
      Item& item = *pending[i];
      if (session.bulk->cancelled.load() != generation) {
        finished(item, refuse(Fault::Cancelled));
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

  std::vector<BulkItem> answered;
  answered.reserve(items.size());
  for (Item& item : items) {
    BulkItem entry{std::move(item.name), std::nullopt};
    if (!*item.outcome) entry.failure = std::move(*item.outcome).error();
    answered.push_back(std::move(entry));
  }
  return answered;
}

// How many browsers of the workspace start at once.
int parallelStarts(const Session& session) {
  const Outcome<WorkspaceTarget> target = currentTarget(session, Presence::Unchecked);
  if (!target) return kDefaultParallelStarts;
  // Settings that cannot be read refuse each start with their own answer.
  const Result<SettingsFile> file = readSettings(target->dir);
  return file ? file->effectiveParallelStarts() : kDefaultParallelStarts;
}

// A browser being started holds its place among the parallel starts until it is under way; one
// that ended at once did not start.
Outcome<void> settled(Session& session, const Item& item, Outcome<void> started) {
  if (started) {
    if (std::optional<Failure> ended = awaitSettled(session, item.at->profileDir)) return fail(std::move(*ended));
  }
  return started;
}

std::vector<BulkItem> startAll(Session& session, const std::vector<std::string>& names, bool force) {
  return runAll(session, "start", resolveAll(session, names), parallelStarts(session),
                [&session, force](Item& item) -> Outcome<void> {
                  // One already running is left as it is.
                  if (probeProfile(item.at->profileDir, session.launches->pidFor(item.at->profileDir)).running) {
                    return {};
                  }
                  return settled(session, item,
                                 force ? forceStartInstance(session, item.name) : startInstance(session, item.name));
                });
}

std::vector<BulkItem> restartAll(Session& session, const std::vector<std::string>& names, bool force) {
  return runAll(session, "restart", resolveAll(session, names), parallelStarts(session), [&session, force](Item& item) {
    return settled(session, item,
                   force ? forceRestartInstance(session, item.name) : restartInstance(session, item.name));
  });
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const BulkItem& item) {
  out = nlohmann::ordered_json::object();
  out["name"] = item.name;
  out["code"] = item.failure ? 1 : 200;
  out["msg"] = item.failure ? item.failure->message : std::string("success");
  // A start refused for a newer profile says which versions, for the question the page asks.
  if (!item.failure || item.failure->kind != Fault::NewerProfile) return;
  if (const auto* data = std::get_if<JsonData>(&item.failure->data); data && data->value && data->value->is_object()) {
    for (const auto& [key, value] : data->value->items()) out[key] = value;
  }
}

Outcome<std::vector<BulkItem>> startInstances(Session& session, const std::vector<std::string>& names) {
  return startAll(session, names, false);
}

Outcome<std::vector<BulkItem>> forceStartInstances(Session& session, const std::vector<std::string>& names) {
  return startAll(session, names, true);
}

Outcome<std::vector<BulkItem>> restartInstances(Session& session, const std::vector<std::string>& names) {
  return restartAll(session, names, false);
}

Outcome<std::vector<BulkItem>> forceRestartInstances(Session& session, const std::vector<std::string>& names) {
  return restartAll(session, names, true);
}

Outcome<std::vector<BulkItem>> stopInstances(Session& session, const std::vector<std::string>& names) {
  return runAll(session, "stop", resolveAll(session, names), kParallelStops,
                [&session](Item& item) { return stopInstance(session, item.name); });
}

Outcome<std::vector<BulkItem>> deleteInstances(Session& session, const std::vector<std::string>& names) {
  return runAll(session, "delete", resolveAll(session, names), kParallelDeletes,
                [&session](Item& item) { return deleteInstance(session, item.name); });
}

Outcome<void> cancelInstances(Session& session) {
  ++session.bulk->cancelled;
  return {};
}

}  // namespace lumoset
