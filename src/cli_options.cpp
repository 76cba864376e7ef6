#include "cli_options.h"

#include <span>

#ifndef LUMOSET_VERSION
#error "LUMOSET_VERSION (the project's version) must be defined by the build"
#endif

namespace lumoset {
namespace {

struct Option {
  std::string_view name;  // with its leading "--"
  std::string_view help;  // for --help, lines split by '\n'; empty keeps the option out of it
  void (*apply)(CliOptions&);
};

constexpr Option kOptions[] = {
    {"--data-home",
     "keep conf.json and data/ in $XDG_DATA_HOME/lumoset (by default\n"
     "~/.local/share/lumoset; made with mode 0700 when missing)\n"
     "instead of the working directory",
     [](CliOptions& o) { o.dataHome = true; }},
    {"--help", "show this help and exit", [](CliOptions& o) { o.action = CliOptions::Action::Help; }},
    {"--version", "show the version and exit",
     [](CliOptions& o) { o.action = CliOptions::Action::Version; }},
    {"--automation", "", [](CliOptions& o) { o.automation = true; }},
};

struct Command {
  std::string_view name;
  std::string_view operandsHelp;  // e.g. "NAME"
  std::string_view help;
  std::size_t minOperands;
  std::size_t maxOperands;
};

// The commands run instead of opening the window. There are none yet; the first word that is
// not an option is looked up here.
constexpr std::span<const Command> kCommands{};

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

const Command* findCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace

Result<CliOptions> parseCliOptions(const std::vector<std::string>& args, std::string_view program) {
  CliOptions options;
  bool optionsEnded = false;
  std::vector<std::string> words;
  for (const std::string& arg : args) {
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
    if (eq != std::string::npos) {
      return usageError(program, "option '" + std::string(name) + "' doesn't allow an argument");
    }
    // --help and --version win over everything else given with them, in the order given.
    const CliOptions::Action before = options.action;
    option->apply(options);
    if (before != CliOptions::Action::Run) options.action = before;
  }

  if (options.action != CliOptions::Action::Run) return options;
  if (!words.empty()) {
    const Command* command = findCommand(words.front());
    if (!command) {
      return usageError(program, "unexpected argument '" + words.front() + "'");
    }
    const std::size_t count = words.size() - 1;
    if (count < command->minOperands || count > command->maxOperands) {
      return usageError(program, "wrong number of arguments for '" + std::string(command->name) + "'");
    }
    options.command = words.front();
    options.operands.assign(words.begin() + 1, words.end());
  }
  return options;
}

std::string usageText(std::string_view program) {
  const std::string name(program);
  std::string text = "Usage: " + name + " [OPTION]...\n";
  for (const Command& command : kCommands) {
    text += "   or: " + name + " [OPTION]... " + std::string(command.name);
    if (!command.operandsHelp.empty()) text += " " + std::string(command.operandsHelp);
    text += "\n";
  }
  text +=
      "Runs several independent copies of a web browser side by side, each with a\n"
      "profile directory of its own, grouped into workspaces, from one window.\n"
      "\n"
      "The program keeps conf.json and the data directory data/ in its working\n"
      "directory. A second start in the same working directory brings the open\n"
      "window forward.\n";
  if (!kCommands.empty()) {
    text += "\nCommands:\n";
    for (const Command& command : kCommands) {
      text += "  " + std::string(command.name) + "  " + std::string(command.help) + "\n";
    }
  }
  text += "\nOptions:\n";
  for (const Option& option : kOptions) {
    if (option.help.empty()) continue;
    constexpr std::size_t kColumn = 16;
    std::string line = "  " + std::string(option.name);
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
