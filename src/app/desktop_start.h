#pragma once
// What happens before the window's start reads conf.json: the command line (and a command run
// from it), the working directory, and one window per working directory.
#include <optional>

namespace lumoset::shell {

// Reads the command line and acts on it: --help and --version are answered on standard
// output, a command line that cannot be parsed gets the usage error on standard error,
// --data-home makes the user's data home the working directory and --data-dir DIR the
// existing directory DIR (a failure is reported as "Error: <text>"), a command is run there
// without a window (beside any window open on the directory), and otherwise the working
// directory is claimed for this copy: when another copy of the same user already has a window
// open on it, that window is brought forward instead. Answers the exit status when the
// process should end now (0 after help, version or a window brought forward, 2 after a usage
// error, 1 when the data directory cannot be entered, a command's own status), or nothing
// when the program goes on to open its window.
std::optional<int> prepareStart(int argc, char** argv);

}  // namespace lumoset::shell
