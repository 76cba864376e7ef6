#include "shell/webview2/title_bar.h"

#include <dwmapi.h>

#include <cwchar>

namespace lumoset::shell::webview2 {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, and the number Windows 10 before 20H1 knew it by.
constexpr DWORD kDarkModeAttribute = 20;
constexpr DWORD kDarkModeAttributeBefore20H1 = 19;

}  // namespace

bool systemPrefersDark() {
  DWORD light = 1;
  DWORD size = sizeof light;
  const LSTATUS read =
      ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return read == ERROR_SUCCESS && light == 0;
}

void followSystemTheme(HWND window) {
  const BOOL dark = systemPrefersDark() ? TRUE : FALSE;
  if (FAILED(::DwmSetWindowAttribute(window, kDarkModeAttribute, &dark, sizeof dark))) {
    ::DwmSetWindowAttribute(window, kDarkModeAttributeBefore20H1, &dark, sizeof dark);
  }
}

bool isThemeChange(LPARAM lParam) {
  const auto* area = reinterpret_cast<const wchar_t*>(lParam);
  return area != nullptr && std::wcscmp(area, L"ImmersiveColorSet") == 0;
}

}  // namespace lumoset::shell::webview2
