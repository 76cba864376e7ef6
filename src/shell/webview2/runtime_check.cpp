#include "shell/webview2/runtime_check.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "platform/win32/support.h"
#include "shell/webview2/com.h"
#include "shell/webview2/runtime_loader.h"

namespace lumoset::shell::webview2 {

std::string runtimeFailureText(std::optional<HRESULT> error) {
  std::string text(kMissingRuntimeText);
  if (error) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(*error));
    text.append("\n\n（错误代码 ").append(code).append("）");
  }
  return text;
}

void openEnvironment(const std::wstring& dataFolder, EnvironmentReady ready, StartFailed failed) {
  const std::optional<Runtime> runtime = findRuntime();
  if (!runtime) {
    failed(runtimeFailureText(std::nullopt));
    return;
  }
  // Told once, whichever way the runtime answers: its handler may be called before
  // createEnvironment returns, or never when createEnvironment fails.
  struct Outcome {
    EnvironmentReady ready;
    StartFailed failed;
    bool told = false;
  };
  auto outcome = std::make_shared<Outcome>(Outcome{std::move(ready), std::move(failed)});
  const auto created = handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [outcome](HRESULT result, ICoreWebView2Environment* environment) {
        if (outcome->told) return S_OK;
        outcome->told = true;
        if (FAILED(result) || environment == nullptr) {
          outcome->failed(runtimeFailureText(FAILED(result) ? result : E_POINTER));
        } else {
          outcome->ready(environment);
        }
        return S_OK;
      });
  const HRESULT started = createEnvironment(*runtime, dataFolder, created.get());
  if (FAILED(started) && !outcome->told) {
    outcome->told = true;
    outcome->failed(runtimeFailureText(started));
  }
}

void showStartError(const std::string& text) {
  ::MessageBoxW(nullptr, platform::win32::widen(text).c_str(), L"Lumoset", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace lumoset::shell::webview2
