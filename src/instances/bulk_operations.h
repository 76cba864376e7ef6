#pragma once
// Acting on many instances at once: each answers one entry per name in the order given, each
// the outcome its single operation gives. A name that is not an instance of the workspace
// answers Fault::InstanceMissing, and nothing is done for it. Starts (and restarts) begin at
// most the workspace's parallelStarts at a time, the next when a started browser has made its
// profile lock or after a few seconds; an instance whose browser runs is left running. Stops
// run in parallel, deletions one after another. Progress goes to the page as kProgressEvent.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "service/failure.h"
#include "service/session.h"

namespace lumoset {

// The event that tells the page how far a bulk operation has come:
// {"action":"start"|"stop"|"restart"|"delete","done":..,"total":..}, once when it begins and
// after each item.
inline constexpr std::string_view kProgressEvent = "InstancesProgress";

// One name's outcome: {"name","code","msg"} as its single operation answers, a start refused as
// Fault::NewerProfile with its "profileVersion" and "browserVersion" too.
struct BulkItem {
  std::string name;
  std::optional<Failure> failure;  // none: done
};

void to_json(nlohmann::ordered_json& out, const BulkItem& item);

Outcome<std::vector<BulkItem>> startInstances(Session& session, const std::vector<std::string>& names);
Outcome<std::vector<BulkItem>> forceStartInstances(Session& session, const std::vector<std::string>& names);
Outcome<std::vector<BulkItem>> stopInstances(Session& session, const std::vector<std::string>& names);
Outcome<std::vector<BulkItem>> restartInstances(Session& session, const std::vector<std::string>& names);
Outcome<std::vector<BulkItem>> forceRestartInstances(Session& session, const std::vector<std::string>& names);
Outcome<std::vector<BulkItem>> deleteInstances(Session& session, const std::vector<std::string>& names);

// Every item of the bulk operations under way that has not begun answers Fault::Cancelled.
Outcome<void> cancelInstances(Session& session);

}  // namespace lumoset
