#pragma once
// The program's window on Windows: a top-level window whose whole client area is the WebView2
// web view (web_view.h), driven by a Host (host.h). A link picker opened for a later start
// (picker.h) is another, with a Host of its own.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "shell/shell.h"
#include "shell/webview2/dispatch.h"
#include "shell/webview2/web_view.h"
#include "shell/window_host.h"

namespace lumoset::shell::webview2 {

// The program's window's class, by which the requests of other threads find it
// (findProgramWindow); a picker's window has a class of its own, so that they never find it.
inline constexpr wchar_t kWindowClass[] = L"LumosetWindow";
inline constexpr wchar_t kPickerWindowClass[] = L"LumosetPickerWindow";
// The window's private messages: work dispatched to its thread; a later start's request to
// bring it forward (sent, answered 1 while the window is there); the console's Ctrl+C.
inline constexpr UINT kDispatchMessage = WM_APP + 1;
inline constexpr UINT kPresentMessage = WM_APP + 2;
inline constexpr UINT kInterruptMessage = WM_APP + 3;

class WebWindow final : public Window {
 public:
  // endsProgram: the program's own window, whose closing ends the message loop; else a
  // picker's, which only closes.
  explicit WebWindow(Host& host, bool endsProgram = true)
      : host_(host), view_(host), queue_(kDispatchMessage), endsProgram_(endsProgram) {}
  ~WebWindow() override;
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  // Makes the window, hidden: the outer size of the look scaled for the DPI of the monitor
  // under the pointer, centred in that monitor's work area, the look's background, the
  // embedded icons, and a title bar that follows the system's theme. There is no minimum size
  // of its own beyond the system's, as for the GTK window. Answers why it failed, or nothing.
  std::optional<std::string> create(const WindowLook& look);

  HWND handle() const { return window_; }
  WebView& webView() { return view_; }

  void show() override;
  void evaluateScript(const std::string& script) override;
  void reload() override;
  void quit() override;
  void close() override;
  void dispatch(std::function<void()> fn) override;
  void openFileDialog(const OpenDialogRequest& request, std::function<void(DialogResult)> done) override;
  std::string_view home() const override { return kWebView2Home; }

  // Told once the window has gone, after its host; may release the window, but only later
  // than from within the call.
  std::function<void()> onClosed;

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void setIcons(unsigned dpi);
  void destroyed();

  Host& host_;
  WebView view_;
  DispatchQueue queue_;
  const bool endsProgram_;
  HWND window_ = nullptr;
  DWORD thread_ = 0;
  HBRUSH background_ = nullptr;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
};

// The program's window in this process, for a request from another thread; null before it
// is made and once it has gone.
HWND findProgramWindow();

}  // namespace lumoset::shell::webview2
