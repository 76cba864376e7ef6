#pragma once
// The window's title bar follows the system's choice of dark or light apps, and its changes.
#include <windows.h>

namespace lumoset::shell::webview2 {

// Whether the user chose dark apps: the value AppsUseLightTheme of
// HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize is 0. Light where the
// value is missing (systems before dark apps).
bool systemPrefersDark();

// Gives the window a dark or light title bar as the system prefers
// (DWMWA_USE_IMMERSIVE_DARK_MODE; its number before Windows 10 20H1 where that is what the
// system knows; nothing where neither is known).
void followSystemTheme(HWND window);

// Whether a WM_SETTINGCHANGE tells of a change of the apps' colours.
bool isThemeChange(LPARAM lParam);

}  // namespace lumoset::shell::webview2
