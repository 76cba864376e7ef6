#include "shell/webview2/dpi.h"

namespace lumoset::shell::webview2 {
namespace {

// A function of a system DLL that may not have it, or null.
template <class Function>
Function systemFunction(const wchar_t* dll, const char* name) {
  HMODULE module = ::GetModuleHandleW(dll);
  if (module == nullptr) module = ::LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

using SetContextFn = BOOL(WINAPI*)(HANDLE context);
using SetAwarenessFn = HRESULT(WINAPI*)(int awareness);
using WindowDpiFn = UINT(WINAPI*)(HWND window);
using MonitorDpiFn = HRESULT(WINAPI*)(HMONITOR monitor, int type, UINT* x, UINT* y);

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 and _PER_MONITOR_AWARE; PROCESS_PER_MONITOR_DPI_AWARE.
const HANDLE kPerMonitorV2 = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));
const HANDLE kPerMonitor = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-3));
constexpr int kProcessPerMonitorAware = 2;
constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

}  // namespace

void declareDpiAwareness() {
  // Windows 10 1703 and later; then Windows 8.1; then Vista's system awareness.
  if (const auto setContext = systemFunction<SetContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    if (setContext(kPerMonitorV2) || setContext(kPerMonitor)) return;
    // Already declared (by the manifest): nothing more to say.
    if (::GetLastError() == ERROR_ACCESS_DENIED) return;
  }
  if (const auto setAwareness = systemFunction<SetAwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness")) {
    if (SUCCEEDED(setAwareness(kProcessPerMonitorAware))) return;
  }
  ::SetProcessDPIAware();
}

unsigned dpiOfMonitor(HMONITOR monitor) {
  if (const auto monitorDpi = systemFunction<MonitorDpiFn>(L"shcore.dll", "GetDpiForMonitor")) {
    UINT x = 0, y = 0;
    if (SUCCEEDED(monitorDpi(monitor, kEffectiveDpi, &x, &y)) && x != 0) return x;
  }
  const HDC screen = ::GetDC(nullptr);
  const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen != nullptr) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<unsigned>(dpi) : 96;
}

unsigned dpiOfWindow(HWND window) {
  if (const auto windowDpi = systemFunction<WindowDpiFn>(L"user32.dll", "GetDpiForWindow")) {
    if (const UINT dpi = windowDpi(window); dpi != 0) return dpi;
  }
  return dpiOfMonitor(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

}  // namespace lumoset::shell::webview2
