#pragma once
// When each instance was created and last started, kept in the workspace's state file for the
// page's sorting, and the sort order the page keeps for the workspace. Recording never fails an
// operation: the instance was made or started all the same, and a failure is logged.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "service/failure.h"
#include "service/session.h"
#include "service/shell_context.h"

namespace lumoset {

// Records now as the instance's creation time (and no start yet).
void recordCreated(Context ctx, const std::string& workspaceDir, const std::string& name);
// Records now as the instance's last start.
void recordStarted(Context ctx, const std::string& workspaceDir, const std::string& name);

// For callers that hold the workspace's change lock, while an instance's profile is renamed or
// removed: its times follow the new name (an entry an earlier instance of that name left goes),
// or go with it.
void moveRecordLocked(Context ctx, const std::string& workspaceDir, const std::string& name,
                      const std::string& newName);
// The same, taking the lock: for a rename taken back.
void moveRecord(Context ctx, const std::string& workspaceDir, const std::string& name, const std::string& newName);
void dropRecordLocked(Context ctx, const std::string& workspaceDir, const std::string& name);

// An instance as the page sorts and searches it: {"name","remark","created","lastStarted"}, the
// times as RFC 3339 UTC texts or null.
struct InstanceDetail {
  std::string name;
  std::string remark;
  std::optional<std::string> created;
  std::optional<std::string> lastStarted;
};

// ListInstanceDetails's answer: the current workspace's instances in ListInstance's order, null
// when there are none.
struct InstanceDetails {
  std::vector<InstanceDetail> rows;
};

void to_json(nlohmann::ordered_json& out, const InstanceDetail& detail);
void to_json(nlohmann::ordered_json& out, const InstanceDetails& details);

Outcome<InstanceDetails> listInstanceDetails(Session& session);

// The sort order the page keeps for the current workspace: "name", "lastStarted" or "created"
// (Fault::InvalidSort for any other).
Outcome<std::string> instanceSort(Session& session);
Outcome<void> setInstanceSort(Session& session, const std::string& sort);

}  // namespace lumoset
