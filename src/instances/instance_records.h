#pragma once
// When each instance was created and last started, kept in the workspace's state file for the
// page's sorting. Recording never fails an operation: the instance was made or started all
// the same, and a failure is logged.
#include <string>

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

}  // namespace lumoset
