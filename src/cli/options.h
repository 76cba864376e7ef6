#pragma once
// The program's command line: options first or anywhere, GNU style ("--name", "--" ends the
// options), and then a command with its operands. Without a command the program opens its
// window. Everything here is plain text in, a record out: nothing is printed or changed.
//
// Adding an option: a row in the option table of cli_options.cpp and a field here. Adding a
// command: a row in the command table (name, operand counts, whether it takes --workspace, one
// line of help); its operands arrive in `operands` and `command` names it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lumoset {

struct CliOptions {
  enum class Action {
    Run,      // start the program (open the window, or run `command`)
    Help,     // print usageText() on standard output and end with status 0
    Version,  // print versionText() on standard output and end with status 0
  };
  Action action = Action::Run;
  // Keep conf.json and data/ in the user's data home ($XDG_DATA_HOME/lumoset) instead of the
  // working directory the program was started in. The desktop entry starts it so.
  bool dataHome = false;
  // --data-dir DIR: keep them in DIR instead, whatever directory the program was started in
  // (the link handler's and the launchers' entries name it so). DIR has to exist.
  std::optional<std::string> dataDir;
  // Given by WebKitWebDriver when it starts the program; changes nothing here.
  bool automation = false;
  std::string command;                // empty: the window
  std::vector<std::string> operands;  // the command's operands, in order
  // --json: a command prints its answer's data as JSON, as the window's page receives it.
  bool json = false;
  // --workspace W: the workspace a command acts on, for that command only (conf.json's
  // lastWorkspace stays as it is); none: the current workspace.
  std::optional<std::string> workspace;
  // Which instances start, stop and restart act on: those named in `operands`, every instance
  // of the workspace (--all), or those whose browser runs (--running).
  enum class Selection { Named, All, Running };
  // --instance NAME: the instance `open` opens its link in.
  std::optional<std::string> instance;
  Selection selection = Selection::Named;
  // --keep-args: import keeps the archive's options for the browser's process (its extra
  // arguments and automation port), which it otherwise drops.
  bool keepArgs = false;
  // --force: start, restart and open also a profile that a newer browser than the workspace's
  // wrote.
  bool force = false;
  // --ask: start and restart ask the user in a dialog whether to start a profile that a newer
  // browser wrote, and show any other failure in one, instead of only writing to standard
  // error: a launcher runs the command with no terminal to write to.
  bool ask = false;
};

// The exit status of a command line that cannot be parsed.
inline constexpr int kUsageStatus = 2;

// Reads the arguments after the program name. A failure's text is the whole message for
// standard error: "<program>: <what is wrong>\nTry '<program> --help' for more information.\n".
Result<CliOptions> parseCliOptions(const std::vector<std::string>& args, std::string_view program = "lumoset");

// Whether the command only reads the data or opens a link: run where there is no data, it
// would find nothing, so it makes none and says so instead.
bool commandOnlyReads(std::string_view command);

// The text of --help and of --version, each ending with a line end.
std::string usageText(std::string_view program = "lumoset");
std::string versionText();

}  // namespace lumoset
