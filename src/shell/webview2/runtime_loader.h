#pragma once
// The WebView2 runtime installed on this machine, found and started without Microsoft's loader
// library: the runtime's own EmbeddedBrowserWebView.dll creates the environment.
//
// Where the runtime is, in this order:
//   1. WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, a fixed-version runtime the user or an installer
//      points at;
//   2. the Evergreen runtime's EdgeUpdate key, for the machine (the 64-bit registry view,
//      then the 32-bit one), then for the user:
//      <root>\SOFTWARE\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5},
//      whose value "EBWebView" is the runtime's folder.
// A folder counts only when <folder>\EBWebView\x64\EmbeddedBrowserWebView.dll is there.
#include <windows.h>

#include <optional>
#include <string>

#include "WebView2.h"

namespace lumoset::shell::webview2 {

inline constexpr wchar_t kFixedRuntimeVariable[] = L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
inline constexpr wchar_t kRuntimeClientState[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

struct Runtime {
  std::wstring folder;  // the runtime's folder
  std::wstring dll;     // its EmbeddedBrowserWebView.dll
  bool fixedVersion = false;
};

// The runtime to use, or nullopt when none is installed.
std::optional<Runtime> findRuntime();

// The DLL of a runtime folder: <folder>\EBWebView\x64\EmbeddedBrowserWebView.dll.
std::wstring runtimeDll(const std::wstring& folder);

// Creates the runtime's environment with the web view's data in userDataFolder (made by the
// runtime when missing); the handler is called back on this thread's message loop, as the
// runtime does it. Fails with the HRESULT of what went wrong: the DLL not loaded or without
// the export, or the export's own answer.
HRESULT createEnvironment(const Runtime& runtime, const std::wstring& userDataFolder,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace lumoset::shell::webview2
