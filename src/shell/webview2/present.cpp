// Bringing the window forward on Windows: the request is sent to the window's thread, which
// restores the window when it is minimised and puts it in front. The later start that asked
// has let this process take the foreground (platform/single_instance.h), which Windows
// otherwise refuses to a program in the background.
#include "shell/present.h"

#include <windows.h>

#include "shell/webview2/web_window.h"

namespace lumoset::shell {

bool presentWindow(std::string) {
  const HWND window = webview2::findProgramWindow();
  if (window == nullptr) return false;
  DWORD_PTR there = 0;
  if (::SendMessageTimeoutW(window, webview2::kPresentMessage, 0, 0, SMTO_ABORTIFHUNG, 2000, &there) == 0) {
    return false;
  }
  return there != 0;
}

}  // namespace lumoset::shell
