#include "cli/options.h"

#include <utility>

#include "cli/command_table.h"

#ifndef LUMOSET_VERSION
#error "LUMOSET_VERSION (the project's version) must be defined by the build"
#endif

namespace lumoset {
namespace {

struct Option {
  std::string_view name;   // with its leading "--"
  std::string_view value;  // the name of its argument, e.g. "W"; empty: a flag
  std::string_view help;   // for --help, lines split by '\n'; empty keeps the option out of it
  void (*apply)(CliOptions&, std::string value);
  bool commandsOnly = false;  // means something only with a command
  // The CommandOption a command must take for it to apply (0: it applies to every command).
  unsigned needs = 0;
};

constexpr Option kOptions[] = {
    {"--data-home", "",
     "keep conf.json and data/ in $XDG_DATA_HOME/lumoset (by default\n"
     "~/.local/share/lumoset; made with mode 0700 when missing)\n"
     "instead of the working directory",
     [](CliOptions& o, std::string) { o.dataHome = true; }},
    {"--data-dir", "DIR",
     "keep conf.json and data/ in the existing directory DIR instead\n"
     "of the working directory",
     [](CliOptions& o, std::string value) { o.dataDir = std::move(value); }},
    {"--json", "",
     "print the command's answer as JSON, as the window's page\n"
     "receives it",
     [](CliOptions& o, std::string) { o.json = true; }, true},
    {"--workspace", "W",
     "run the command in workspace W instead of the current one;\n"
     "the current one stays as it is",
     [](CliOptions& o, std::string value) { o.workspace = std::move(value); }, true, kTakesWorkspace},
    {"--all", "", "start, stop or restart every instance of the workspace",
     [](CliOptions& o, std::string) { o.selection = CliOptions::Selection::All; }, true, kTakesSelection},
    {"--running", "", "start, stop or restart the instances whose browser runs",
     [](CliOptions& o, std::string) { o.selection = CliOptions::Selection::Running; }, true, kTakesSelection},
    {"--force", "",
     "start, restart or open a link in also a profile that a newer\n"
     "version of the browser wrote (which may lose some of its data)",
     [](CliOptions& o, std::string) { o.force = true; }, true, kTakesForce},
    {"--ask", "",
     "ask in a dialog instead of refusing, for launchers that have no\n"
     "terminal (and show a failure in one)",
     [](CliOptions& o, std::string) { o.ask = true; }, true, kTakesAsk},
    {"--keep-args", "",
     "import also the archive's extra arguments and automation port\n"
     "for the browser (without it they are dropped, and said so)",
     [](CliOptions& o, std::string) { o.keepArgs = true; }, true, kTakesKeepArgs},
    {"--instance", "NAME", "open the link in instance NAME",
     [](CliOptions& o, std::string value) { o.instance = std::move(value); }, true, kTakesInstance},
    {"--help", "", "show this help and exit", [](CliOptions& o, std::string) { o.action = CliOptions::Action::Help; }},
    {"--version", "", "show the version and exit",
     [](CliOptions& o, std::string) { o.action = CliOptions::Action::Version; }},
    {"--automation", "", "", [](CliOptions& o, std::string) { o.automation = true; }},
};

Failed<Error> usageError(std::string_view program, const std::string& what) {
  const std::string name(program);
  Error error;
  error.text = name + ": " + what + "\nTry '" + name + " --help' for more information.\n";
  return fail(std::move(error));
}

const Option* findOption(std::string_view name) {
  for (const Option& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// "start [--workspace W] NAME..."
std::string synopsis(const CommandSpec& command) {
  std::string text(command.name);
  if (command.options & kTakesWorkspace) text += " [--workspace W]";
  if (!command.operandsHelp.empty()) text += " " + std::string(command.operandsHelp);
  return text;
}

}  // namespace

Result<CliOptions> parseCliOptions(const std::vector<std::string>& args, std::string_view program) {
  CliOptions options;
  bool optionsEnded = false;
  std::vector<std::string> words;
  std::vector<const Option*> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      words.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t eq = arg.find('=');
    const std::string_view name = std::string_view(arg).substr(0, eq);
    const Option* option = arg.starts_with("--") ? findOption(name) : nullptr;
    if (!option) {
      return usageError(program, arg.starts_with("--") ? "unrecognized option '" + std::string(name) + "'"
                                                       : "invalid option -- '" + arg.substr(1, 1) + "'");
    }
    std::string value;
    if (option->value.empty()) {
      if (eq != std::string::npos) {
        return usageError(program, "option '" + std::string(name) + "' doesn't allow an argument");
      }
    } else if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];  // whatever it looks like, as getopt takes a required argument
    } else {
      return usageError(program, "option '" + std::string(name) + "' requires an argument");
    }
    if (!option->value.empty() && value.empty()) {
      return usageError(program, "option '" + std::string(name) + "' requires a non-empty argument");
    }
    // --help and --version win over everything else given with them, in the order given.
    const CliOptions::Action before = options.action;
    option->apply(options, std::move(value));
    if (before != CliOptions::Action::Run) options.action = before;
    given.push_back(option);
  }

  if (options.action != CliOptions::Action::Run) return options;
  if (options.dataHome && options.dataDir) {
    return usageError(program, "options '--data-home' and '--data-dir' exclude each other");
  }
  const CommandSpec* command = nullptr;
  if (!words.empty()) {
    command = findCommand(words.front());
    if (!command) {
      return usageError(program, "unexpected argument '" + words.front() + "'");
    }
    const std::size_t count = words.size() - 1;
    const bool selected = options.selection != CliOptions::Selection::Named;
    if (selected && (command->options & kTakesSelection)) {
      if (count > 0) {
        return usageError(program, "'" + std::string(command->name) + "' takes names or " +
                                       (options.selection == CliOptions::Selection::All ? "--all" : "--running") +
                                       ", not both");
      }
    } else if (count < command->minOperands || count > command->maxOperands) {
      return usageError(program, "wrong number of arguments for '" + std::string(command->name) + "'");
    }
    if (command->name == "sync" && words[1] != "status") {
      return usageError(program, "unknown sync command '" + words[1] + "'");
    }
    if (command->name == "help") {
      options.action = CliOptions::Action::Help;
      return options;
    }
    options.command = words.front();
    options.operands.assign(words.begin() + 1, words.end());
  }
  for (const Option* option : given) {
    if (!option->commandsOnly) continue;
    if (!command) return usageError(program, "option '" + std::string(option->name) + "' needs a command");
    if (option->needs != 0 && (command->options & option->needs) == 0) {
      return usageError(
          program, "option '" + std::string(option->name) + "' does not apply to '" + std::string(command->name) + "'");
    }
  }
  return options;
}

bool commandOnlyReads(std::string_view name) {
  const CommandSpec* command = findCommand(name);
  return command && command->onlyReads;
}

std::string usageText(std::string_view program) {
  const std::string name(program);
  std::string text = "Usage: " + name + " [OPTION]...\n";
  text += "   or: " + name + " [OPTION]... COMMAND [--workspace W] [NAME]...\n";
  text +=
      "Runs several independent copies of a web browser side by side, each with a\n"
      "profile directory of its own, grouped into workspaces, from one window.\n"
      "\n"
      "The program keeps conf.json and the data directory data/ in its working\n"
      "directory, or in the one --data-dir names. A second start in the same\n"
      "directory brings the open window forward.\n"
      "\n"
      "A command runs one operation on that directory without opening the window,\n"
      "also while the window is open there, and ends. A command that only reads or\n"
      "opens a link (workspaces, instances, status, open, sync status) ends with\n"
      "status 1 in a directory without conf.json and data/, and makes neither.\n"
      "Commands:\n";
  constexpr std::size_t kCommandColumn = 34;
  for (const CommandSpec& command : commandTable()) {
    if (command.help.empty()) continue;
    std::string line = "  " + synopsis(command);
    // A synopsis too long for its column has its help on a line of its own.
    if (line.size() >= kCommandColumn) line += "\n" + std::string(kCommandColumn, ' ');
    line.append(line.size() < kCommandColumn ? kCommandColumn - line.size() : 0, ' ');
    for (std::size_t start = 0; start <= command.help.size();) {
      std::size_t end = command.help.find('\n', start);
      if (end == std::string_view::npos) end = command.help.size();
      if (start > 0) line = std::string(kCommandColumn, ' ');
      text += line + std::string(command.help.substr(start, end - start)) + "\n";
      start = end + 1;
    }
  }
  text +=
      "A command prints a table, or with --json the answer's data. start and restart\n"
      "of an instance with automation on also print the address that drives its\n"
      "browser. start, stop and restart take several names; start --all passes over\n"
      "browsers that run, stop --all over those that do not. Exit status: 0 on\n"
      "success, 1 when the operation fails for any instance (one line per failure on\n"
      "standard error), 2 for a usage error.\n"
      "\n"
      "A workspace linked to a WebDAV folder shares its instances: a start takes the\n"
      "instance's lease and brings the server's newer profile down, and the profile\n"
      "goes back once the browser ends. Commands take the password from the secret\n"
      "store, else from the environment variable LUMOSET_REMOTE_PASSWORD.\n";
  text += "\nOptions:\n";
  for (const Option& option : kOptions) {
    if (option.help.empty()) continue;
    constexpr std::size_t kColumn = 16;
    std::string line = "  " + std::string(option.name);
    if (!option.value.empty()) line += " " + std::string(option.value);
    for (std::size_t start = 0; start <= option.help.size();) {
      std::size_t end = option.help.find('\n', start);
      if (end == std::string_view::npos) end = option.help.size();
      line.append(line.size() < kColumn ? kColumn - line.size() : 1, ' ');
      text += line + std::string(option.help.substr(start, end - start)) + "\n";
      line.clear();
      start = end + 1;
    }
  }
  return text;
}

std::string versionText() { return "lumoset " LUMOSET_VERSION "\n"; }

}  // namespace lumoset
