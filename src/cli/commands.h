#pragma once
// The commands of the command line (cli/command_table.h lists them): each runs the operations
// the window's page calls and turns their answers into output and an exit status.
#include <functional>
#include <optional>
#include <string>

#include "cli/options.h"
#include "home/home_event.h"

namespace lumoset {

// What a command printed: its output for standard output and its messages for standard error.
struct CommandOutput {
  std::string out;
  std::string err;
  // `open` of a link that no rule places and no --instance names: the link, for the user to
  // choose where it opens (the window shell's picker). The command answers kCommandFailed
  // with nothing printed; without a picker, kNoInstanceChosen tells why.
  std::optional<std::string> pickLink;
  // The user answered the question of a start "no": nothing more is to be told them.
  bool declined = false;
};

// Asks the user the question (a newer-profile start's, newerProfileText) where they are, and
// answers whether they said yes. Given by the shell that can show a dialog.
using AskUser = std::function<bool(const std::string& question)>;

// open without --instance, for a link no rule chooses an instance for, where no picker is
// shown.
inline constexpr char kNoInstanceChosen[] = "没有适用于此链接的规则，请用 --instance 指定实例";
// The picker was closed without a choice.
inline constexpr char kLinkNotOpened[] = "未选择实例，链接未打开";

// Told after a start refused for a profile that a newer browser than the workspace's last wrote
// (kNewerProfile): the command line cannot ask, so it refuses unless --force.
inline constexpr char kForceHint[] = "用 --force 仍然启动";

// Exit statuses of a command: the operation succeeded, or it answered a failure (its message
// goes to standard error). A command line that cannot be parsed ends with kUsageStatus.
inline constexpr int kCommandSucceeded = 0;
inline constexpr int kCommandFailed = 1;

// Runs options.command with its operands against the service, whose context is already set.
// A command that acts on a workspace acts on options.workspace when given, for this call only,
// else on the current one. Without --json the answer is printed for people (a list or a table,
// texts of the user's own aligned by their width on a terminal, control characters shown as
// \xNN); with --json it is the answer's data exactly as the page receives it, on one line.
// start and restart of an instance with automation on wait for its browser's address
// (GetInstanceDebugAddress) and print it; with --json that record is the data printed.
// With --ask and an ask, a start or restart refused as kNewerProfile asks it, instance by
// instance: yes starts that one forced, no leaves it unstarted (its refusal on standard
// error, output.declined set, status 1).
int runCommand(const CliOptions& options, HomeEvent& home, CommandOutput& output, const AskUser& ask = {});

}  // namespace lumoset
