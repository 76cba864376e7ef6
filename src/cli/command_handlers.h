#pragma once
// The handlers of the command table's commands, one per command, each in the source of its
// feature: workspace_commands.cpp, instance_commands.cpp, transfer_commands.cpp,
// sharing_commands.cpp.
#include "cli/command_context.h"

namespace lumoset {

int runWorkspaces(CommandContext& run);

int runInstances(CommandContext& run);
int runStatus(CommandContext& run);
int runStart(CommandContext& run);
int runStop(CommandContext& run);
int runRestart(CommandContext& run);
int runAdd(CommandContext& run);
int runOpen(CommandContext& run);

int runExport(CommandContext& run);
int runImport(CommandContext& run);
int runDuplicate(CommandContext& run);

int runSyncStatus(CommandContext& run);
int runSyncSupervise(CommandContext& run);

}  // namespace lumoset
