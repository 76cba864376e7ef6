#pragma once
// What a command's handler works with: the command line as parsed, the service it runs its
// operations on, where its output goes and how it asks the user; and the two ways every
// handler ends, a failure told on standard error or an answer printed.
#include <functional>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "home/home_event.h"

namespace lumoset {

struct CommandContext {
  const CliOptions& options;
  HomeEvent& home;
  CommandOutput& output;
  const AskUser& ask;

  // The operand at i, empty where there is none.
  std::string operand(std::size_t i) const;

  // Tells the failure's message on standard error: status kCommandFailed.
  int failed(const Dto& answer);

  // Prints the answer's data with --json, else what people read; a failure as failed does.
  int answered(const Dto& answer, const std::function<std::string()>& forPeople);
};

// The answer's data as one line of JSON, as the page receives it.
std::string dataJson(const Dto& answer);

}  // namespace lumoset
