#include "desktop_start.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/options.h"
#include "command_run.h"
#include "log.h"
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

std::string workingDirectory() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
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

  // A command runs without a window, so it neither claims the directory nor hands itself to
  // a window open there: it works beside it.
  if (!options.command.empty()) return runCommandLine(options);

  // getcwd gives the directory's real path, so every way of naming it leads to one claim.
  const std::string directory = workingDirectory();
  if (directory.empty()) return std::nullopt;  // run without the claim
  const char* startupId = std::getenv("DESKTOP_STARTUP_ID");
  claim = platform::DirectoryClaim::claim(directory, startupId ? startupId : "");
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
