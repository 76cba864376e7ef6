#pragma once
// The window options and the run of the window shell.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "bridge.h"
#include "service/shell_context.h"

namespace lumoset::shell {

struct Colour {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

struct Options {
  std::string title;
  int width = 1024;  // outer size in logical pixels
  int height = 768;
  Colour background;  // of the window and the web view; any alpha but 0 counts as opaque
  // Stores the shell context in the services; runs once, on a task of its own.
  std::function<void(Context)> onStartup;
  // Binds the services' operations, in the order the page sees them.
  std::function<void(Bridge&)> bind;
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
