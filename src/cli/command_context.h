#pragma once
// What a command's handler works with: the command line as parsed, the service it runs its
// operations on, where its output goes and how it asks the user; and the two ways every
// handler ends, a failure told on standard error or an answer printed.
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "cli/commands.h"
#include "cli/options.h"
#include "home/home_event.h"
#include "service/failure.h"

namespace lumoset {

struct CommandContext {
  const CliOptions& options;
  HomeEvent& home;
  CommandOutput& output;
  const AskUser& ask;

  // The operand at i, empty where there is none.
  std::string operand(std::size_t i) const;

  // Tells the failure's message on standard error: status kCommandFailed.
  int failed(std::string_view message);
  int failed(const Failure& failure) { return failed(failure.message); }

  // A feature's typed outcome: its failure as failed tells it; with --json the data the page
  // receives of it, else what people read of its value.
  template <class T, class ForPeople>
  int answered(Outcome<T>&& outcome, const ForPeople& forPeople) {
    if (!outcome) return failed(outcome.error());
    if (options.json) {
      output.out += dataJson(answerOf(std::move(outcome)));
    } else if constexpr (std::is_void_v<T>) {
      output.out += forPeople();
    } else {
      output.out += forPeople(*outcome);
    }
    return kCommandSucceeded;
  }
};

// The answer's data as one line of JSON, as the page receives it.
std::string dataJson(const Dto& answer);

}  // namespace lumoset
