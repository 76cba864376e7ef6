#pragma once
// The window options and the run of the window shell.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "service/shell_context.h"
#include "shell/bridge.h"
#include "shell/window_look.h"

namespace lumoset::shell {

// The services of a window opened while the program runs (a link picker): how their operations
// are bound, the start-up hook that hands them the window's context, and what is told once the
// window has gone. `keep` holds them for as long as the window's tasks may use them.
struct WindowServices {
  std::function<void(Bridge&)> bind;
  std::function<void(Context)> onStartup;
  std::function<void()> onClosed;
  std::shared_ptr<void> keep;
};

struct Options {
  // The window's title, outer size and background, and the page's route it opens on.
  WindowLook look;
  // Stores the shell context in the services; runs once, on a task of its own.
  std::function<void(Context)> onStartup;
  // Binds the services' operations, in the order the page sees them.
  std::function<void(Bridge&)> bind;
  // Makes the services of a link picker's window for the link, when a later start hands one
  // over (openPicker, picker.h); finished is told once whether the link was opened. None:
  // links handed over are not taken.
  std::function<WindowServices(const std::string& url, std::function<void(bool opened)> finished)> pickerServices;
};

// How long the tasks still running when the window has gone may take to finish.
inline constexpr std::chrono::milliseconds kFinishGrace{3000};

struct RunResult {
  // Why start-up could not complete; nothing when the window ran.
  std::optional<std::string> error;
  // Every task had finished when the run returned. When one had not (it may wait on something
  // that never comes, such as a dialog), the services and the shell are still in use by it,
  // and the program must end without tearing them down.
  bool tasksFinished = true;
};

// Opens the window on the embedded page and runs until it is closed or the program is asked
// to quit.
RunResult run(const Options& options);

}  // namespace lumoset::shell
