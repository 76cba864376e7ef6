// The workspaces as the command line lists them.
#include <string>
#include <variant>
#include <vector>

#include "cli/command_handlers.h"
#include "cli/terminal_table.h"

namespace lumoset {

int runWorkspaces(CommandContext& run) {
  const Dto answer = run.home.ListWorkspace();
  const Dto curr = run.home.GetCurrWorkspace();
  const auto* current = std::get_if<std::string>(&curr.Data);
  return run.answered(answer, [&] {
    static const std::vector<std::string> none;
    const auto* list = std::get_if<std::vector<std::string>>(&answer.Data);
    std::string out;
    for (const std::string& name : list ? *list : none) {
      out += (current && name == *current ? "* " : "  ") + cell(name) + "\n";
    }
    return out;
  });
}

}  // namespace lumoset
