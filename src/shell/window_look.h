#pragma once
// What a window of the shell looks like and where on the page it opens, the same on every
// toolkit (gtk/web_window.h, webview2/web_window.h).
#include <cstdint>
#include <string>

namespace lumoset::shell {

struct Colour {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

struct WindowLook {
  std::string title;
  int width = 800;  // outer size in logical pixels
  int height = 500;
  Colour background;  // of the window and the web view; any alpha but 0 counts as opaque
  std::string route;  // the page's route ("" for its home view)
};

}  // namespace lumoset::shell
