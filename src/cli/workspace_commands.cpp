// The workspaces as the command line lists them.
#include <string>
#include <vector>

#include "cli/command_handlers.h"
#include "cli/terminal_table.h"
#include "workspaces/workspaces.h"

namespace lumoset {

// Marks the current workspace with "* " and indents the others to match. Names are compared raw,
// before cell() may change how they look.
int runWorkspaces(CommandContext& run) {
  const std::string current = currentWorkspaceName();
  return run.answered(listWorkspaces(run.home), [&](const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += (name == current ? "* " : "  ") + cell(name) + "\n";
    return out;
  });
}

}  // namespace lumoset
