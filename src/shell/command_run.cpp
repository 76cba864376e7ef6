#include "command_run.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "cli/commands.h"
#include "log.h"
#include "platform/files.h"
#include "service/home_event.h"
#include "store/conf.h"

namespace lumoset::shell {
namespace {

// The services' context for a command: log lines go to the logger; there is no window to
// show a dialog in or to send events to.
class CommandShell final : public Shell {
 public:
  explicit CommandShell(const Logger& logger) : logger_(logger) {}
  void log(LogLevel level, std::string_view message) override { logger_.log(level, message); }
  DialogResult openFileDialog(const OpenDialogRequest&) override {
    return {false, {}, "a command has no window to show a dialog in"};
  }
  // There is no page to tell, and nothing repeats: the command ends once it has answered.
  void emit(std::string_view, std::string_view) override {}
  void repeat(std::chrono::milliseconds, std::function<void()>) override {}

 private:
  const Logger& logger_;
};

}  // namespace

int runCommandLine(const CliOptions& options, const PickLink& pickLink) {
  Logger logger(LogLevel::Error);
  applyLogLevel(logger, std::getenv(kLogLevelVariable));
  if (const Result<void> loaded = readConfigForCommand(); !loaded) {
    writeStderr("Error: " + loaded.error().text + "\n");
    return 1;
  }
  CommandShell shell(logger);
  HomeEvent home;
  home.startup(&shell);
  CommandOutput output;
  int status = runCommand(options, home, output);
  if (output.pickLink && !pickLink) output.err += std::string(kNoInstanceChosen) + "\n";
  platform::writeAll(platform::StandardStream::Output, output.out);
  writeStderr(output.err);
  if (output.pickLink && pickLink) status = pickLink(*output.pickLink);
  return status;
}

}  // namespace lumoset::shell
