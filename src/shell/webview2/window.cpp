// The window shell's run on Windows with WebView2: the runtime checked first, then the
// program's one window (webview2/web_window.h) on the embedded page, its message loop on this
// thread, and the console's Ctrl+C and closing, which end it as SIGINT ends the GTK program;
// the link pickers a later start may ask for, beside it (picker.h).
#include <windows.h>

#include <objbase.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/data_home.h"
#include "platform/paths.h"
#include "platform/win32/support.h"
#include "shell/assets.h"
#include "shell/log.h"
#include "shell/shell.h"
#include "shell/webview2/com.h"
#include "shell/webview2/dpi.h"
#include "shell/webview2/picker.h"
#include "shell/webview2/runtime_check.h"
#include "shell/webview2/web_window.h"
#include "shell/window_host.h"

namespace lumoset::shell {
namespace {

using webview2::Com;

// The web view's own data (its profile and caches): WebView2 below the user's data home,
// %LOCALAPPDATA%\Lumoset, never beside the program, where the user may not write.
Result<std::string> webViewDataFolder() {
  Result<std::string> home = platform::dataHomeDirectory();
  if (!home) return home;
  return platform::joinPath({*home, "WebView2"});
}

// Runs this thread's messages until done, as the runtime answers through them.
void runMessagesUntil(const bool& done) {
  MSG message;
  while (!done && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

// On a thread of the system's: Ctrl+C and Ctrl+Break in the console the program was started
// from, the console closed, the user logging off or the system shutting down. The window is
// told on its thread; for the last three the system ends the process once this returns, so
// it waits for the program to end first (the system allows a few seconds).
BOOL WINAPI onConsoleEvent(DWORD event) {
  const HWND window = webview2::findProgramWindow();
  if (window == nullptr) return FALSE;  // no window yet: the system's own handling ends the process
  ::PostMessageW(window, webview2::kInterruptMessage, 0, 0);
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  ::Sleep(INFINITE);
  return TRUE;
}

}  // namespace

RunResult run(const Options& options) {
  // COM for the web view and the file dialogs, in the apartment of this, the interface thread.
  if (const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE); FAILED(com)) {
    return {"cannot start COM: " + platform::win32::messageOf(static_cast<unsigned long>(com))};
  }
  webview2::declareDpiAwareness();

  // The runtime before anything else: without it the start ends with a message box, before
  // any window is made.
  const Result<std::string> dataFolder = webViewDataFolder();
  if (!dataFolder) return {dataFolder.error().text};
  Com<ICoreWebView2Environment> environment;
  std::optional<std::string> failure;
  bool answered = false;
  webview2::openEnvironment(
      platform::win32::widen(*dataFolder),
      [&](ICoreWebView2Environment* made) {
        environment = Com<ICoreWebView2Environment>::share(made);
        answered = true;
      },
      [&](const std::string& text) {
        failure = text;
        answered = true;
      });
  runMessagesUntil(answered);
  if (!answered) return {std::string("the program was ended before the web view's runtime answered")};
  if (failure) {
    webview2::showStartError(*failure);
    return {failure};
  }

  // These live until every task has finished; a task that never does keeps them to the end of
  // the process.
  auto* logger = new Logger(LogLevel::Error);
  applyLogLevel(*logger, std::getenv(kLogLevelVariable));
  auto* host = new Host(*logger, options.bind, pageFiles(), runtimeFiles());
  auto* window = new webview2::WebWindow(*host);
  host->attach(*window);

  // The window: hidden until the page's first navigation has completed; the one that a later
  // start in the same working directory brings forward (present.cpp), and beside which it
  // opens pickers.
  if (std::optional<std::string> error = window->create(options.look)) {
    delete window;
    delete host;
    delete logger;
    return {error};
  }
  // A runtime that makes no web view ends the start as a missing one does; the window, never
  // shown, goes with it.
  const auto webViewFailed = [&](HRESULT result) {
    failure = webview2::runtimeFailureText(result);
    webview2::showStartError(*failure);
    window->close();
  };
  if (const HRESULT asked = window->webView().create(environment.get(), window->handle(), options.look.background,
                                                     options.look.route, webViewFailed);
      FAILED(asked) && !failure) {
    webViewFailed(asked);
  }

  if (options.pickerServices) {
    webview2::offerPickers({[window](std::function<void()> fn) { window->dispatch(std::move(fn)); }, environment,
                            logger, pageFiles(), options.look.background, options.pickerServices});
  }

  // The services get the context on a task of their own; calls wait for it.
  host->start(options.onStartup);

  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
  webview2::withdrawPickers();

  const bool finished = host->finish(kFinishGrace);
  window->close();
  if (finished) {
    delete window;
    delete host;
    delete logger;
    environment = {};
    ::CoUninitialize();
  }
  return {failure, finished};
}

}  // namespace lumoset::shell
