#include "desktop_start.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/options.h"
#include "command_run.h"
#include "link_choice.h"
#include "link_handover.h"
#include "log.h"
#include "picker.h"
#include "platform/data_home.h"
#include "platform/single_instance.h"
#include "present.h"

namespace lumoset::shell {
namespace {

// Held until the process ends: while it exists, later starts in this directory come here.
std::unique_ptr<platform::DirectoryClaim> claim;

void writeStdout(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

std::optional<int> prepareStart(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  Result<CliOptions> parsed = parseCliOptions(args);
  if (!parsed) {
    writeStderr(parsed.error().text);
    return kUsageStatus;
  }
  const CliOptions& options = *parsed;
  switch (options.action) {
    case CliOptions::Action::Help: writeStdout(usageText()); return 0;
    case CliOptions::Action::Version: writeStdout(versionText()); return 0;
    case CliOptions::Action::Run: break;
  }

  if (options.dataHome) {
    Result<std::string> dir = platform::dataHomeDirectory();
    Result<void> entered = dir ? platform::enterDirectory(*dir) : Result<void>(fail(dir.error()));
    if (!entered) {
      writeStderr("Error: " + entered.error().text + "\n");
      return 1;
    }
  }

  // getcwd gives the directory's real path, so every way of naming it leads to one claim.
  const std::string directory = workingDirectory();

  // A command runs without a window, so it neither claims the directory nor hands itself to
  // a window open there: it works beside it. Only a link for the user to place goes to the
  // window open there, or to a picker window of the command's own.
  if (!options.command.empty()) {
    return runCommandLine(options, [&](const std::string& url) { return chooseWhereLinkOpens(directory, url); });
  }

  if (directory.empty()) return std::nullopt;  // run without the claim
  const char* startupId = std::getenv("DESKTOP_STARTUP_ID");
  claim = platform::DirectoryClaim::claim(directory, startupId ? startupId : "");
  switch (claim->state()) {
    case platform::DirectoryClaim::State::Forwarded: return 0;
    case platform::DirectoryClaim::State::Held:
      claim->serve({[](const std::string& id) { return presentWindow(id); },
                    [](const std::string& url, const std::string& id, std::function<void(bool)> reply) {
                      return openPicker(url, id, std::move(reply));
                    }});
      break;
    case platform::DirectoryClaim::State::Unclaimed: break;
  }
  return std::nullopt;
}

}  // namespace lumoset::shell
