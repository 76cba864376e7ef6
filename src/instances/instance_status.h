#pragma once
// Whether each instance's browser runs, as the page reads it (ListInstanceStatus,
// InstanceStatusChanges) and as it is told of it while the window lives; the watch the reads
// keep between them (instances/status_watch.h) lives in the session.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/failure.h"
#include "service/session.h"

namespace lumoset {

// One row of ListInstanceStatus: {"name":..,"running":..,"pid":..}, pid 0 when not running;
// an occupied profile (its lock held by a process that is not the instance's browser) is not
// running and has "heldBy": that process's pid, 0 where the system does not tell it.
struct InstanceStatus {
  std::string name;
  bool running = false;
  int pid = 0;
  std::optional<int> heldBy = std::nullopt;
};

template <class Json>
void to_json(Json& out, const InstanceStatus& status) {
  out = Json::object();
  out["name"] = status.name;
  out["running"] = status.running;
  out["pid"] = status.pid;
  if (status.heldBy) out["heldBy"] = *status.heldBy;
}

// ListInstanceStatus's answer: the rows in listing order, null when there are none.
struct InstanceStatusList {
  std::vector<InstanceStatus> rows;
};

template <class Json>
void to_json(Json& out, const InstanceStatusList& list) {
  if (list.rows.empty()) {
    out = nullptr;
  } else {
    out = list.rows;
  }
}

// InstanceStatusChanges's answer: {"version":..,"changed":..,"list":..,"listVersion":..}. list
// is ListInstanceStatus's list when changed, else null; null as well when there are no
// instances. listVersion grows only when the set of instances does (made, removed or renamed
// by this window, the command line, another window, a download or a sync): the page lists
// again when it sees a new one.
struct StatusChanges {
  std::uint64_t version = 0;
  bool changed = false;
  std::vector<InstanceStatus> list;
  std::uint64_t listVersion = 0;
};

template <class Json>
void to_json(Json& out, const StatusChanges& changes) {
  out = Json::object();
  out["version"] = changes.version;
  out["changed"] = changes.changed;
  if (changes.list.empty()) {
    out["list"] = nullptr;
  } else {
    out["list"] = changes.list;
  }
  out["listVersion"] = changes.listVersion;
}

// The event that tells the page of changed running states, with a StatusChanges as its data.
inline constexpr std::string_view kStatusEvent = "InstanceStatus";

// The event that tells the page of a browser started here that ended with a failure status
// soon after its start: {"name": the instance, "msg": exitedAtOnceText}, once per start.
inline constexpr std::string_view kEndedAtOnceEvent = "InstanceEndedAtOnce";

// The running states of the workspace the session acts on, as the page lists them.
Outcome<InstanceStatusList> listInstanceStatus(Session& session);

// The states when their version differs from since (InstanceStatusChanges).
Outcome<StatusChanges> instanceStatusChanges(Session& session, std::uint64_t since);

// Reads the current workspace's running states every interval while the window lives, and
// sends the page kStatusEvent whenever they differ from those last sent, and kEndedAtOnceEvent
// for each browser it sees ended at once. The page then does
// nothing while nothing changes, however many instances it shows.
void sendStatusChanges(Session& session, std::chrono::milliseconds interval);

// Lets the status watch close the directories it holds open before a workspace's directory is
// renamed or moved away: Windows refuses to move a directory while something below it is open.
// The next read starts over on the directories as they are then, its version still growing.
void releaseStatusWatch(const Session& session);

}  // namespace lumoset
