#include "shell/webview2/geometry.h"

#include <algorithm>

namespace lumoset::shell::webview2 {

int scaled(int logical, unsigned dpi) {
  const long long product = static_cast<long long>(logical) * static_cast<long long>(dpi);
  return static_cast<int>((product + (product >= 0 ? 48 : -48)) / 96);
}

Box centredWindow(const Box& workArea, int width, int height, unsigned dpi) {
  Box window;
  window.width = std::min(scaled(width, dpi), workArea.width);
  window.height = std::min(scaled(height, dpi), workArea.height);
  window.x = workArea.x + (workArea.width - window.width) / 2;
  window.y = workArea.y + (workArea.height - window.height) / 2;
  return window;
}

}  // namespace lumoset::shell::webview2
