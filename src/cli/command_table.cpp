#include "cli/command_table.h"

#include "cli/command_handlers.h"

namespace lumoset {
namespace {

// The commands run instead of opening the window: the first word that is not an option is
// looked up here. Each runs one operation and ends.
constexpr CommandSpec kCommands[] = {
    {"workspaces", "", "list the workspaces; * marks the current one", 0, 0, 0, true, false, runWorkspaces},
    {"instances", "", "list the instances of the workspace", 0, 0, kTakesWorkspace, true, true, runInstances},
    {"status", "", "show whether each instance's browser runs", 0, 0, kTakesWorkspace, true, true, runStatus},
    {"start", "NAME...", "start the instances' browsers", 1, kAnyNumber,
     kTakesWorkspace | kTakesSelection | kTakesForce | kTakesAsk, false, true, runStart},
    {"stop", "NAME...", "stop the instances' browsers", 1, kAnyNumber, kTakesWorkspace | kTakesSelection, false, true,
     runStop},
    {"restart", "NAME...", "stop each browser that runs, then start it", 1, kAnyNumber,
     kTakesWorkspace | kTakesSelection | kTakesForce | kTakesAsk, false, true, runRestart},
    {"add", "NAME", "add an instance to the workspace", 1, 1, kTakesWorkspace, false, true, runAdd},
    // A link that a rule places needs no workspace of the command's: runOpen asks for one only
    // with --instance.
    {"open", "URL", "open the link (--instance, a rule or a picker)", 1, 1,
     kTakesWorkspace | kTakesForce | kTakesInstance, true, false, runOpen},
    {"export", "NAME FILE", "write the stopped instance to an archive file", 2, 2, kTakesWorkspace, false, true,
     runExport},
    {"import", "FILE NAME", "make instance NAME from an archive file\n(--keep-args: with its arguments)", 2, 2,
     kTakesWorkspace | kTakesKeepArgs, false, true, runImport},
    {"duplicate", "NAME NEW", "copy the stopped instance as instance NEW", 2, 2, kTakesWorkspace, false, true,
     runDuplicate},
    {"sync", "status", "versions here and on the server, and who\nholds each instance of a shared workspace", 1, 1,
     kTakesWorkspace, true, true, runSyncStatus},
    // The supervisor a start of a shared instance leaves beside its browser (no help: not for
    // people to run).
    {"sync-supervise", "NAME PID", "", 2, 2, kTakesWorkspace, false, true, runSyncSupervise},
    {"help", "", "show this help", 0, 0, 0, false, false, nullptr},
};

}  // namespace

std::span<const CommandSpec> commandTable() { return kCommands; }

const CommandSpec* findCommand(std::string_view name) {
  for (const CommandSpec& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace lumoset
