#include "app/command_run.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/terminal_text.h"
#include "cli/commands.h"
#include "cli/progress_line.h"
#include "home/home_event.h"
#include "platform/data_home.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "service/answers.h"
#include "shell/log.h"
#include "store/conf.h"
#include "store/data_dir.h"
#include "transfer/transfer_progress.h"

namespace lumoset::shell {
namespace {

// The services' context for a command: log lines go to the logger; there is no window to
// show a dialog in. The progress of an export, import or copy shows as a line on standard
// error that rewrites itself, where that is a terminal; other events have no one to go to.
class CommandShell final : public Shell {
 public:
  explicit CommandShell(const Logger& logger)
      : logger_(logger), terminal_(platform::isTerminal(platform::StandardStream::Error)) {}
  // Clears the progress line before the command's own output.
  void endProgress() {
    if (drawn_) platform::writeAll(platform::StandardStream::Error, "\r\033[K");
    drawn_ = false;
  }
  void log(LogLevel level, std::string_view message) override { logger_.log(level, message); }
  DialogResult openFileDialog(const OpenDialogRequest&) override {
    return {false, {}, "a command has no window to show a dialog in"};
  }
  void emit(std::string_view event, std::string_view data) override {
    if (!terminal_ || event != kTransferProgressEvent) return;
    const std::string line = progressLine(data);
    if (line.empty()) return;
    drawn_ =
        platform::writeAll(platform::StandardStream::Error, "\r" + terminalText(line, LineEnds::Escaped) + "\033[K") ||
        drawn_;
  }
  // Nothing repeats: the command ends once it has answered.
  void repeat(std::chrono::milliseconds, std::function<void()>) override {}

 private:
  const Logger& logger_;
  const bool terminal_;
  bool drawn_ = false;
};

void writeStdout(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

std::variant<CliOptions, int> readCommandLine(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  Result<CliOptions> parsed = parseCliOptions(args);
  if (!parsed) {
    writeStderr(parsed.error().text);
    return kUsageStatus;
  }
  switch (parsed->action) {
    case CliOptions::Action::Help: writeStdout(usageText()); return 0;
    case CliOptions::Action::Version: writeStdout(versionText()); return 0;
    case CliOptions::Action::Run: break;
  }
  // A file named on the command line is the user's, relative to where they are, not to the
  // data home the command is about to enter.
  const std::size_t fileOperand = parsed->command == "export" ? 1 : parsed->command == "import" ? 0 : SIZE_MAX;
  if (fileOperand < parsed->operands.size()) {
    std::string& file = parsed->operands[fileOperand];
    if (!file.empty() && !platform::isAbsolute(file)) {
      if (const Result<std::string> here = platform::workDir()) file = platform::joinPath({*here, file});
    }
  }
  if (parsed->dataHome || parsed->dataDir) {
    Result<void> entered;
    if (parsed->dataDir) {
      entered = platform::changeDirectory(*parsed->dataDir);
    } else {
      Result<std::string> dir = platform::dataHomeDirectory();
      entered = dir ? platform::enterDirectory(*dir) : Result<void>(fail(dir.error()));
    }
    if (!entered) {
      writeStderr("Error: " + entered.error().text + "\n");
      return 1;
    }
  }
  return std::move(parsed).value();
}

int runCommandLine(const CliOptions& options, const PickLink& pickLink, const UserDialogs& dialogs) {
  Logger logger(LogLevel::Error);
  applyLogLevel(logger, std::getenv(kLogLevelVariable));
  // A failure goes to standard error, and with --ask to the user's dialog too.
  const auto failed = [&](const std::string& message) {
    writeStderr(message + "\n");
    if (options.ask && dialogs.tell) dialogs.tell(message);
    return kCommandFailed;
  };
  // One that only reads finds nothing where there is no data, and makes none there.
  if (commandOnlyReads(options.command) && !holdsData()) return failed(noDataText(GetWorkDir()));
  if (const Result<void> loaded = readConfigForCommand(); !loaded) return failed("Error: " + loaded.error().text);
  CommandShell shell(logger);
  HomeEvent home;
  home.startup(&shell);
  CommandOutput output;
  int status = runCommand(options, home, output, options.ask ? dialogs.ask : AskUser());
  shell.endProgress();
  if (output.pickLink && !pickLink) output.err += std::string(kNoInstanceChosen) + "\n";
  // What --json prints is escaped by the JSON writer, and stays exactly the page's data.
  platform::writeAll(platform::StandardStream::Output,
                     options.json ? output.out : terminalText(output.out, LineEnds::Kept));
  writeStderr(output.err);
  if (status != kCommandSucceeded && options.ask && dialogs.tell && !output.declined && !output.err.empty()) {
    std::string message = output.err;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    dialogs.tell(message);
  }
  if (output.pickLink && pickLink) status = pickLink(*output.pickLink);
  return status;
}

}  // namespace lumoset::shell
