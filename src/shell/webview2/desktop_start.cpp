// What happens on Windows before the window's start reads conf.json: the command line, the
// working directory, and one window per working directory. The command line's commands are
// not in the Windows build yet (they stand on the instances' lifecycle, LUMOSET_LIFECYCLE).
#include "desktop_start.h"

#include <memory>
#include <string>
#include <vector>

#include "cli/options.h"
#include "log.h"
#include "platform/data_home.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "present.h"

namespace lumoset::shell {
namespace {

// Held until the process ends: while it exists, later starts in this directory come here.
std::unique_ptr<platform::DirectoryClaim> claim;

}  // namespace

std::optional<int> prepareStart(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  Result<CliOptions> parsed = parseCliOptions(args);
  if (!parsed) {
    writeStderr(parsed.error().text);
    return kUsageStatus;
  }
  switch (parsed->action) {
    case CliOptions::Action::Help: platform::writeAll(platform::StandardStream::Output, usageText()); return 0;
    case CliOptions::Action::Version: platform::writeAll(platform::StandardStream::Output, versionText()); return 0;
    case CliOptions::Action::Run: break;
  }
  if (!parsed->command.empty()) {
    writeStderr("Error: the command '" + parsed->command + "' is not available in the Windows build yet\n");
    return 1;
  }
  if (parsed->dataHome) {
    Result<std::string> dir = platform::dataHomeDirectory();
    Result<void> entered = dir ? platform::enterDirectory(*dir) : Result<void>(fail(dir.error()));
    if (!entered) {
      writeStderr("Error: " + entered.error().text + "\n");
      return 1;
    }
  }

  // The claim names the directory by its final path, so every way of writing it is one claim.
  const Result<std::string> directory = platform::workDir();
  if (!directory) return std::nullopt;  // run without the claim
  claim = platform::DirectoryClaim::claim(*directory, "");
  switch (claim->state()) {
    case platform::DirectoryClaim::State::Forwarded: return 0;
    case platform::DirectoryClaim::State::Held:
      claim->serve([](const std::string& id) { return presentWindow(id); });
      break;
    case platform::DirectoryClaim::State::Unclaimed: break;
  }
  return std::nullopt;
}

}  // namespace lumoset::shell
