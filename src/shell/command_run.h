#pragma once
// A command of the command line, run in the working directory without a window.
#include "cli/options.h"

namespace lumoset::shell {

// Loads conf.json as a command does (nothing printed, nothing created), runs the command with
// the shell's logger (standard error, LUMOSET_LOG_LEVEL) as the services' context, writes its
// output and messages, and answers the exit status: 0 or 1 as the command answered, 1 after
// "Error: <text>" when conf.json cannot be read.
int runCommandLine(const CliOptions& options);

}  // namespace lumoset::shell
