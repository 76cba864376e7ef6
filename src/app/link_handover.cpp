#include "app/link_handover.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "shell/log.h"

namespace lumoset::shell {

std::string workingDirectory() {
  Result<std::string> here = platform::workDir();
  return here ? std::move(here).value() : std::string();
}

std::optional<int> handLinkToWindow(const std::string& directory, const std::string& url) {
  using platform::DirectoryClaim;
  if (directory.empty()) return std::nullopt;
  const char* startupId = std::getenv("DESKTOP_STARTUP_ID");
  const DirectoryClaim::HandOver handed = DirectoryClaim::handOverLink(directory, startupId ? startupId : "", url);
  switch (handed.outcome) {
    case DirectoryClaim::LinkOutcome::Opened: return kCommandSucceeded;
    case DirectoryClaim::LinkOutcome::Declined: writeStderr(std::string(kLinkNotOpened) + "\n"); return kCommandFailed;
    case DirectoryClaim::LinkOutcome::Failed: writeStderr("Error: " + handed.note + "\n"); return kCommandFailed;
    case DirectoryClaim::LinkOutcome::NoHolder: break;
  }
  return std::nullopt;
}

}  // namespace lumoset::shell
