// The window program: loads conf.json, creates the services, describes the window and runs it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/bindings.h"
#include "app/desktop_start.h"
#include "app/program.h"
#include "home/app.h"
#include "home/home_event.h"
#include "home/link_picker.h"
#include "instances/instance_status.h"
#include "shell/log.h"
#include "shell/shell.h"
#include "store/conf.h"

namespace lumoset {

int runProgram(int argc, char** argv) {
  // The command line (--help, --version, --data-home, a command) and one window per working
  // directory; may end here, before anything reads conf.json.
  if (std::optional<int> status = shell::prepareStart(argc, argv)) return *status;

  if (const Result<void> loaded = readConfig(); !loaded) {
    shell::writeStderr("Error: " + loaded.error().text + "\n");
    return 1;
  }

  App app;
  HomeEvent home;
  // The home window's picker has no link: its rules dialog lists the instances through it.
  LinkPicker picker;
  picker.launches = home.launches;

  shell::Options options;
  options.look = {"Lumoset", 800, 500, kWindowBackground, ""};
  options.onStartup = [&](Context ctx) {
    app.startup(ctx);
    home.startup(ctx);
    picker.startup(ctx);
    // Soon enough for a status column that follows browsers started or ended anywhere.
    sendStatusChanges(home, std::chrono::seconds(1));
  };
  options.bind = [&](shell::Bridge& bridge) { shell::bindServices(bridge, app, home, picker); };
  // A link handed over by `lumoset open` in this directory: a picker window of its own, whose
  // starts count among this window's.
  options.pickerServices = [&home](const std::string& url, std::function<void(bool)> finished) {
    struct Services {
      App app;
      HomeEvent home;
      LinkPicker picker;
    };
    auto services = std::make_shared<Services>();
    services->home.launches = home.launches;
    services->picker.launches = home.launches;
    services->picker.url = url;
    services->picker.finished = std::move(finished);
    Services* s = services.get();
    return shell::WindowServices{
        [s](shell::Bridge& bridge) { shell::bindServices(bridge, s->app, s->home, s->picker); },
        [s](Context ctx) {
          s->app.startup(ctx);
          s->home.startup(ctx);
          s->picker.startup(ctx);
        },
        [s] { s->picker.abandon(); }, services};
  };

  const shell::RunResult result = shell::run(options);
  if (result.error) {
    shell::writeStderr("Error: " + *result.error + "\n");
    return 1;
  }
  if (!result.tasksFinished) {
    // A task that would not finish (one waiting for something that never comes) still uses
    // the services: end without tearing them or the shared configuration down under it.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}

}  // namespace lumoset
