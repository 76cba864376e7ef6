#include "cli/commands.h"

#include <optional>
#include <string>

#include "cli/command_context.h"
#include "cli/command_table.h"
#include "service/answers.h"

namespace lumoset {
namespace {

// Where neither --workspace nor conf.json names a workspace: the operations would act on the
// data directory itself.
constexpr char kNoWorkspace[] = "请先选择工作空间，或用 --workspace 指定";

}  // namespace

int runCommand(const CliOptions& options, HomeEvent& home, CommandOutput& output, const AskUser& ask) {
  const CommandSpec* command = findCommand(options.command);
  if (!command || !command->run) {
    output.err += "unknown command '" + options.command + "'\n";
    return kUsageStatus;
  }
  CommandContext run{options, home, output, ask};
  if (command->options & kTakesWorkspace) home.workspace = options.workspace;
  // open asks for a workspace only where --instance names an instance of it.
  const bool needsWorkspace = command->needsWorkspace || (command->name == "open" && options.instance);
  if (const std::optional<std::string> current = home.currentWorkspace();
      needsWorkspace && current && current->empty()) {
    return run.failed(kNoWorkspace);
  }
  return command->run(run);
}

}  // namespace lumoset
