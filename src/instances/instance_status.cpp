#include "instances/instance_status.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "instances/status_watch.h"
#include "service/answers.h"
#include "service/targets.h"

namespace lumoset {
namespace {

// Shared, so that a watch let go of by releaseStatusWatch lives until a read under way ends.
std::shared_ptr<StatusWatch> statusWatchOf(Session& session) {
  std::lock_guard lock(session.statusWatch->mutex);
  if (!session.statusWatch->watch) session.statusWatch->watch = std::make_shared<StatusWatch>(session.launches);
  return session.statusWatch->watch;
}

// The statuses of the workspace the session acts on, or why they cannot be read.
Outcome<StatusReading> readStatus(Session& session) {
  const Outcome<WorkspaceTarget> target = currentTarget(session, Presence::Unchecked);
  if (!target) return fail(target.error());
  auto reading = statusWatchOf(session)->read(target->name, target->dir);
  if (!reading) return fail(listingFailed(session.ctx, reading.error()));
  return std::move(reading).value();
}

std::vector<InstanceStatus> statusList(StatusReading& reading) {
  std::vector<InstanceStatus> list;
  list.reserve(reading.instances.size());
  for (InstanceState& instance : reading.instances) {
    const bool running = instance.state.running;
    list.push_back({std::move(instance.name), running, running ? instance.state.pid : 0, instance.state.heldBy});
  }
  return list;
}

}  // namespace

void releaseStatusWatch(const Session& session) {
  std::shared_ptr<StatusWatch> watch;
  {
    std::lock_guard lock(session.statusWatch->mutex);
    watch = session.statusWatch->watch;
  }
  if (watch) watch->letGo();
}

Outcome<InstanceStatusList> listInstanceStatus(Session& session) {
  Outcome<StatusReading> reading = readStatus(session);
  if (!reading) return fail(std::move(reading).error());
  return InstanceStatusList{statusList(*reading)};
}

Outcome<StatusChanges> instanceStatusChanges(Session& session, std::uint64_t since) {
  Outcome<StatusReading> reading = readStatus(session);
  if (!reading) return fail(std::move(reading).error());
  StatusChanges changes;
  changes.version = reading->version;
  changes.changed = reading->version != since;
  changes.listVersion = reading->listVersion;
  if (changes.changed) changes.list = statusList(*reading);
  return changes;
}

void sendStatusChanges(Session& session, std::chrono::milliseconds interval) {
  auto sent = std::make_shared<std::uint64_t>(0);
  Repeat(session.ctx, interval, [&session, sent] {
    // A workspace that cannot be read now is told of by the page's own calls; nothing is sent.
    Outcome<StatusReading> reading = readStatus(session);
    if (!reading) return;
    for (const EndedAtOnce& ended : reading->endedAtOnce) {
      if (!session.launches->claimEndTold(ended.profileDir, ended.pid)) continue;
      nlohmann::ordered_json told;
      told["name"] = ended.name;
      told["msg"] = ended.text;
      std::string text;
      appendValue(text, jsonData(std::move(told)));
      Emit(session.ctx, kEndedAtOnceEvent, text);
    }
    if (reading->version == *sent) return;
    *sent = reading->version;
    StatusChanges changes;
    changes.version = reading->version;
    changes.changed = true;
    changes.listVersion = reading->listVersion;
    changes.list = statusList(*reading);
    std::string data;
    appendValue(data, jsonData(changes));
    Emit(session.ctx, kStatusEvent, data);
  });
}

}  // namespace lumoset
