#include "app/desktop_start.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "app/command_run.h"
#include "app/link_choice.h"
#include "app/link_handover.h"
#include "cli/options.h"
#include "platform/single_instance.h"
#include "shell/picker.h"
#include "shell/present.h"
#include "shell/user_dialogs.h"

namespace lumoset::shell {
namespace {

// Held until the process ends: while it exists, later starts in this directory come here.
std::unique_ptr<platform::DirectoryClaim> claim;

}  // namespace

std::optional<int> prepareStart(int argc, char** argv) {
  std::variant<CliOptions, int> read = readCommandLine(argc, argv);
  if (const int* status = std::get_if<int>(&read)) return *status;
  const CliOptions& options = std::get<CliOptions>(read);

  // The directory's real (final) path, so every way of naming it leads to one claim.
  const std::string directory = workingDirectory();

  // A command runs without a window, so it neither claims the directory nor hands itself to
  // a window open there: it works beside it. Only a link for the user to place goes to the
  // window open there, or to a picker window of the command's own.
  // With --ask, what it has to ask or tell the user comes as a dialog.
  if (!options.command.empty()) {
    return runCommandLine(
        options, [&](const std::string& url) { return chooseWhereLinkOpens(directory, url); },
        options.ask ? userDialogs() : UserDialogs());
  }

  if (directory.empty()) return std::nullopt;  // run without the claim
  // The desktop's startup-notification id (freedesktop.org desktops; none on Windows).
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
