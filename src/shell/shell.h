#pragma once
// The window options and the run of the window shell.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "bridge.h"
#include "shell_context.h"

namespace lumoset::shell {

struct Colour {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

struct Options {
  std::string title;
  int width = 1024;   // outer size in logical pixels
  int height = 768;
  Colour background;  // of the window and the web view; any alpha but 0 counts as opaque
  // Stores the shell context in the services; runs once, on a task of its own.
  std::function<void(Context)> onStartup;
  // Binds the services' operations, in the order the page sees them.
  std::function<void(Bridge&)> bind;
};

// Opens the window on the embedded page and runs until it is closed or the program is asked
// to quit; gives the reason when start-up cannot complete.
std::optional<std::string> run(const Options& options);

}  // namespace lumoset::shell
