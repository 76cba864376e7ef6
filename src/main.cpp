// The entry point: loads conf.json, creates the services, describes the window and runs it.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app.h"
#include "conf.h"
#include "event_home.h"
#include "shell/bindings.h"
#include "shell/desktop_start.h"
#include "shell/log.h"
#include "shell/shell.h"

namespace {

// Ends the process without running static destructors: operations still running on their
// tasks are abandoned, and must not find the shared configuration torn down under them.
[[noreturn]] void finish(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lumoset;

  // The command line (--help, --version, --data-home) and one window per working directory;
  // may end the process here, before anything reads conf.json.
  if (std::optional<int> status = shell::prepareStart(argc, argv)) finish(*status);

  std::string error;
  if (!readConfig(error)) {
    shell::writeStderr("Error: " + error + "\n");
    finish(1);
  }

  App app;
  HomeEvent home;

  shell::Options options;
  options.title = "Lumoset";
  options.width = 800;
  options.height = 500;
  options.background = shell::Colour{27, 38, 54, 1};
  options.onStartup = [&](Context ctx) {
    app.startup(ctx);
    home.startup(ctx);
  };
  options.bind = [&](shell::Bridge& bridge) { shell::bindServices(bridge, app, home); };

  if (auto failure = shell::run(options)) {
    shell::writeStderr("Error: " + *failure + "\n");
    finish(1);
  }
  finish(0);
}
