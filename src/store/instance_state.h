#pragma once
// What Lumoset keeps of a workspace's instances besides their settings: when each was created
// and last started, and how the page sorts them. The file state.json in the workspace's
// directory is written whole to a temporary name and renamed into place, under the same change
// lock as workspace.json and settings.json; a missing file means nothing recorded. An instance
// made on disk by hand has no entry until Lumoset starts it.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lumoset {

inline constexpr char kStateFile[] = "state.json";

// RFC 3339 texts in UTC (base/time_text.h); none when not known.
struct InstanceTimes {
  std::optional<std::string> created;
  std::optional<std::string> lastStarted;

  bool operator==(const InstanceTimes&) const = default;
};

// How the page orders the instances: "name" (the listing's order), "lastStarted" or "created".
inline constexpr std::string_view kSortOrders[] = {"name", "lastStarted", "created"};
bool isSortOrder(std::string_view sort);

struct StateFile {
  std::string sort = "name";                       // "sort"
  std::map<std::string, InstanceTimes> instances;  // "instances": by instance name
};

// The state of the workspace at workspaceDir; empty when it has no file. A file that cannot
// be read or does not decode is a failure, never taken as empty. Times that are not of the
// one form are taken as unknown, a sort that is not one of kSortOrders as "name".
Result<StateFile> readState(const std::string& workspaceDir);

// Reads the state, lets change edit it and writes it back when change answers true, under the
// workspace's change lock. A file that cannot be read is not replaced, and change is then not
// called.
Result<void> changeState(const std::string& workspaceDir, const std::function<bool(StateFile&)>& change);

// The same for a caller that already holds the workspace's change lock (the lock of one
// directory cannot be taken twice).
Result<void> changeStateLocked(const std::string& workspaceDir, const std::function<bool(StateFile&)>& change);

}  // namespace lumoset
