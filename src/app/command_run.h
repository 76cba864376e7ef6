#pragma once
// A command of the command line, run in the working directory without a window.
#include <functional>
#include <string>
#include <variant>

#include "cli/commands.h"
#include "cli/options.h"
#include "shell/user_dialogs.h"

namespace lumoset::shell {

// The start both programs make of their command line: --help and --version are answered on
// standard output, a command line that cannot be parsed gets the usage error on standard
// error, --data-home makes the user's data home the working directory and --data-dir DIR the
// existing directory DIR (a failure is reported as "Error: <text>"). Answers the exit status
// when the process should end now (0 after help or version, 2 after a usage error, 1 when the
// data directory cannot be entered), else the options to go on with.
std::variant<CliOptions, int> readCommandLine(int argc, char** argv);

// A command that only reads (commandOnlyReads) in a directory without conf.json and data/
// makes nothing there and ends with status 1 after noDataText. Otherwise loads conf.json as a
// command does (nothing printed, nothing created), runs the command with the shell's logger
// (standard error, LUMOSET_LOG_LEVEL) as the services' context, writes its output and
// messages, and answers the exit status: 0 or 1 as the command answered, 1 after
// "Error: <text>" when conf.json cannot be read.
//
// A link that `open` leaves for the user to place goes to pickLink, after the command's output
// so far is written; its answer is the exit status. Without one, the command fails with
// kNoInstanceChosen.
//
// With --ask, the user is where dialogs show, not at a terminal: a start refused as newer asks
// them through dialogs.ask (AskUser), and any other failure, the command's messages on standard
// error, is also shown to them through dialogs.tell, unless they declined the question.
using PickLink = std::function<int(const std::string& url)>;
int runCommandLine(const CliOptions& options, const PickLink& pickLink = {}, const UserDialogs& dialogs = {});

}  // namespace lumoset::shell
