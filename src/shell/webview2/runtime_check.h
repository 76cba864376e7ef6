#pragma once
// Before the window: the WebView2 runtime found and its environment created, or the start
// ended with a message box that tells the user to install the runtime. Nothing is downloaded
// or installed by the program itself.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "WebView2.h"

namespace lumoset::shell::webview2 {

// What the user reads when this machine has no WebView2 runtime.
inline constexpr std::string_view kMissingRuntimeText =
    "未找到 WebView2 运行时。请从 Microsoft 的网站（Microsoft Edge WebView2 的下载页）下载并安装 Microsoft "
    "Edge WebView2 运行时（Evergreen 版），然后再启动 Lumoset。";

// The text that ends the start: the missing runtime's, and, when a runtime was found but would
// not start (error is its HRESULT), the same with the error code after it, for whoever helps
// the user.
std::string runtimeFailureText(std::optional<HRESULT> error);

// Finds the runtime (runtime_loader.h) and creates its environment with the web view's data in
// dataFolder. Exactly one of the two is told, once: ready with the environment (on this
// thread's message loop, as the runtime calls back), or failed with runtimeFailureText's text
// when no runtime is installed or it would not create the environment.
using EnvironmentReady = std::function<void(ICoreWebView2Environment* environment)>;
using StartFailed = std::function<void(const std::string& text)>;
void openEnvironment(const std::wstring& dataFolder, EnvironmentReady ready, StartFailed failed);

// The message box of a start that cannot go on: the text, an error icon, and an OK button;
// returns when the user has closed it (at once where there is no desktop to show it on).
void showStartError(const std::string& text);

}  // namespace lumoset::shell::webview2
