#pragma once
// The program's windows are per-monitor DPI aware (version 2 where the system has it): the
// system neither scales them nor blurs them; they size themselves for each monitor's DPI.
// The manifest (resources/windows/) says so before the first window; these calls, looked up at
// run time since older systems lack them, say it where the manifest is not read.
#include <windows.h>

namespace lumoset::shell::webview2 {

// Declares the process per-monitor aware, as far as the system knows how.
void declareDpiAwareness();

// The DPI of a monitor, and of the monitor a window is on; 96 where the system cannot tell.
unsigned dpiOfMonitor(HMONITOR monitor);
unsigned dpiOfWindow(HWND window);

}  // namespace lumoset::shell::webview2
