#pragma once
// The command line's one table of commands: for each its name, its operands, the options it
// takes, its line of help, what it needs of the data, and the handler that runs it. Parsing
// (cli/options.cpp), the help text and running a command (cli/commands.cpp) all read it, so a
// command is one row here and one handler.
#include <cstddef>
#include <span>
#include <string_view>

namespace lumoset {

struct CommandContext;

// What a command runs: the options and operands parsed, the service, the output. Answers the
// exit status.
using CommandHandler = int (*)(CommandContext&);

// The options a command takes beyond those every command takes (--json), as bits.
enum CommandOption : unsigned {
  kTakesWorkspace = 1u << 0,  // --workspace W: acts on one workspace
  kTakesSelection = 1u << 1,  // --all, --running: acts on the named instances or on those chosen
  kTakesForce = 1u << 2,      // --force
  kTakesAsk = 1u << 3,        // --ask
  kTakesKeepArgs = 1u << 4,   // --keep-args
  kTakesInstance = 1u << 5,   // --instance NAME
};

inline constexpr std::size_t kAnyNumber = static_cast<std::size_t>(-1);

struct CommandSpec {
  std::string_view name;
  std::string_view operandsHelp;  // e.g. "NAME..."
  std::string_view help;          // lines split by '\n'; empty keeps the command out of --help
  std::size_t minOperands;
  std::size_t maxOperands;
  unsigned options;  // CommandOption bits
  // Only reads the data or opens a link: makes no data where there is none.
  bool onlyReads;
  // Needs a workspace to act on (the current one or --workspace W): refused with
  // kNoWorkspace when none is chosen.
  bool needsWorkspace;
  CommandHandler run;  // none: handled by the parser itself (help)
};

// Every command, in the order --help lists them.
std::span<const CommandSpec> commandTable();

// The command of that name, or none.
const CommandSpec* findCommand(std::string_view name);

}  // namespace lumoset
