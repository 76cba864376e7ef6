// The dialogs of a command run with --ask, on Windows: the system's message box, in front of
// the other windows (a launcher's start has none of its own).
#include "shell/user_dialogs.h"

#include <windows.h>

#include <string>

#include "platform/win32/support.h"

namespace lumoset::shell {

UserDialogs userDialogs() {
  UserDialogs dialogs;
  // Yes starts; No, the default, leaves the profile alone: the start may lose some of its data.
  dialogs.ask = [](const std::string& question) {
    return ::MessageBoxW(nullptr, platform::win32::widen(question).c_str(), L"Lumoset",
                         MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2 | MB_SETFOREGROUND | MB_TOPMOST) == IDYES;
  };
  dialogs.tell = [](const std::string& message) {
    ::MessageBoxW(nullptr, platform::win32::widen(message).c_str(), L"Lumoset",
                  MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
  };
  return dialogs;
}

}  // namespace lumoset::shell
