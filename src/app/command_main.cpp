// The program `lumoset`: its command line, without the window's libraries. A command, and a
// link that a rule places, is done here before a program linked to GTK and WebKitGTK would even
// have loaded them (they take tens of milliseconds to load, whatever the program does). The
// window, a link picker that this command has to show itself, and a command run with --ask
// (which may show a dialog), belong to the window program
// (lumoset-window, beside this one in a build tree, or in ../libexec/lumoset/ once installed),
// which this process becomes, with the same command line and environment.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/command_run.h"
#include "app/link_handover.h"
#include "cli/options.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "shell/log.h"

namespace {

using namespace lumoset;

// Becomes the window program with this command line; answers only when it cannot (the reason
// on standard error).
int becomeWindow(char** argv) {
  const Result<std::string> self = platform::programPath();
  if (!self) {
    shell::writeStderr("Error: " + self.error().text + "\n");
    return 1;
  }
  const std::string dir = platform::directoryPart(*self);
  const std::vector<std::string> candidates = {platform::joinPath({dir, "lumoset-window"}),
                                               platform::joinPath({dir, "..", "libexec", "lumoset", "lumoset-window"})};
  std::fflush(nullptr);
  int err = ENOENT;
  for (const std::string& program : candidates) {
    ::execv(program.c_str(), argv);
    if (errno != ENOENT) err = errno;
  }
  shell::writeStderr("Error: cannot start the window program " + candidates.front() + " or " + candidates.back() +
                     ": " + platform::errorText(err) + "\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::variant<CliOptions, int> read = shell::readCommandLine(argc, argv);
  if (const int* status = std::get_if<int>(&read)) return *status;
  const CliOptions& options = std::get<CliOptions>(read);
  // A command with --ask may have a dialog to show, which the window program does.
  if (options.command.empty() || options.ask) return becomeWindow(argv);

  // A link for the user to place goes to the window open here; without one, the window
  // program shows the picker.
  return shell::runCommandLine(options, [&](const std::string& url) {
    if (const std::optional<int> status = shell::handLinkToWindow(shell::workingDirectory(), url)) return *status;
    return becomeWindow(argv);
  });
}
