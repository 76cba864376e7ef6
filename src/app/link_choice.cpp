#include "app/link_choice.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "app/bindings.h"
#include "app/link_handover.h"
#include "app/program.h"
#include "cli/commands.h"
#include "home/app.h"
#include "home/home_event.h"
#include "home/link_picker.h"
#include "shell/log.h"
#include "shell/picker.h"
#include "shell/shell.h"

namespace lumoset::shell {
namespace {

// The picker in a window of this process; the loop ends when it closes.
int pickHere(const std::string& url) {
  App app;
  HomeEvent home;
  LinkPicker picker;
  picker.launches = home.launches;
  picker.url = url;
  bool opened = false;
  picker.finished = [&opened](bool done) { opened = done; };

  Options options;
  options.look = pickerLook(kWindowBackground);
  options.onStartup = [&](Context ctx) {
    app.startup(ctx);
    home.startup(ctx);
    picker.startup(ctx);
  };
  options.bind = [&](Bridge& bridge) { bindServices(bridge, app, home, picker); };

  const RunResult result = run(options);
  if (result.error) {
    writeStderr(std::string(kNoInstanceChosen) + "\nError: " + *result.error + "\n");
    return kCommandFailed;
  }
  if (!opened) writeStderr(std::string(kLinkNotOpened) + "\n");
  const int status = opened ? kCommandSucceeded : kCommandFailed;
  if (!result.tasksFinished) {
    // A task that would not finish still uses the services: end without tearing them down.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

}  // namespace

int chooseWhereLinkOpens(const std::string& directory, const std::string& url) {
  if (const std::optional<int> status = handLinkToWindow(directory, url)) return *status;
  return pickHere(url);
}

}  // namespace lumoset::shell
