// The top-level window of the WebView2 window: its size and place, its look, its messages.
#include "shell/webview2/web_window.h"

#include <utility>

#include "platform/win32/support.h"
#include "shell/assets.h"
#include "shell/webview2/dpi.h"
#include "shell/webview2/file_dialog.h"
#include "shell/webview2/geometry.h"
#include "shell/webview2/title_bar.h"

namespace lumoset::shell::webview2 {
namespace {

using platform::win32::widen;

// The width of a PNG image, from its header; 0 for anything else.
int pngWidth(std::string_view png) {
  if (png.size() < 24 || png.substr(1, 3) != "PNG") return 0;
  int width = 0;
  for (std::size_t i = 16; i < 20; ++i) width = (width << 8) | static_cast<unsigned char>(png[i]);
  return width;
}

// The icon made from the smallest embedded image at least `size` pixels wide (else the
// largest), or null.
HICON iconOfSize(int size) {
  const EmbeddedFile* best = nullptr;
  int bestWidth = 0;
  for (const EmbeddedFile& file : iconFiles()) {
    const int width = pngWidth(file.data);
    if (width == 0) continue;
    const bool better = best == nullptr || (bestWidth < size ? width > bestWidth : width >= size && width < bestWidth);
    if (better) {
      best = &file;
      bestWidth = width;
    }
  }
  if (best == nullptr) return nullptr;
  // PNG images are icons of their own size since Windows Vista.
  return ::CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(best->data.data())),
                                    static_cast<DWORD>(best->data.size()), TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR);
}

}  // namespace

WebWindow::~WebWindow() {
  if (window_ != nullptr) ::DestroyWindow(window_);
  if (background_ != nullptr) ::DeleteObject(background_);
}

std::optional<std::string> WebWindow::create(const WindowLook& look) {
  thread_ = ::GetCurrentThreadId();
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  const wchar_t* className = endsProgram_ ? kWindowClass : kPickerWindowClass;
  windowClass.lpszClassName = className;
  if (::RegisterClassExW(&windowClass) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return "cannot register the window's class: " + platform::win32::messageOf(::GetLastError());
  }
  background_ = ::CreateSolidBrush(RGB(look.background.r, look.background.g, look.background.b));

  // The monitor under the pointer, as the GTK window opens.
  POINT pointer{};
  ::GetCursorPos(&pointer);
  const HMONITOR monitor = ::MonitorFromPoint(pointer, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ::GetMonitorInfoW(monitor, &info);
  const Box workArea{info.rcWork.left, info.rcWork.top, info.rcWork.right - info.rcWork.left,
                     info.rcWork.bottom - info.rcWork.top};
  const unsigned dpi = dpiOfMonitor(monitor);
  const Box outer = centredWindow(workArea, look.width, look.height, dpi);

  window_ = ::CreateWindowExW(0, className, widen(look.title).c_str(), WS_OVERLAPPEDWINDOW, outer.x, outer.y,
                              outer.width, outer.height, nullptr, nullptr, instance, this);
  if (window_ == nullptr) return "cannot create the window: " + platform::win32::messageOf(::GetLastError());
  queue_.attach(window_);
  followSystemTheme(window_);
  setIcons(dpiOfWindow(window_));
  return std::nullopt;
}

void WebWindow::setIcons(unsigned dpi) {
  // The title bar's icon, and the larger one of the taskbar and Alt+Tab.
  HICON large = iconOfSize(scaled(32, dpi));
  HICON titleBar = iconOfSize(scaled(16, dpi));
  if (large != nullptr) ::SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large));
  if (titleBar != nullptr) ::SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(titleBar));
  if (bigIcon_ != nullptr) ::DestroyIcon(bigIcon_);
  if (smallIcon_ != nullptr) ::DestroyIcon(smallIcon_);
  bigIcon_ = large;
  smallIcon_ = titleBar;
}

LRESULT CALLBACK WebWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<WebWindow*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<WebWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  return self->onMessage(message, wParam, lParam);
}

LRESULT WebWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kDispatchMessage: queue_.run(); return 0;
    case kPresentMessage:
      // Before the window is first shown it is about to be: left alone.
      if (::IsWindowVisible(window_)) {
        if (::IsIconic(window_)) ::ShowWindow(window_, SW_RESTORE);
        ::SetForegroundWindow(window_);
      }
      return 1;
    case kInterruptMessage: host_.interrupted(); return 0;
    case WM_ERASEBKGND: {
      RECT client{};
      ::GetClientRect(window_, &client);
      ::FillRect(reinterpret_cast<HDC>(wParam), &client, background_);
      return 1;
    }
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) {
        RECT client{};
        ::GetClientRect(window_, &client);
        view_.resize(client);
      }
      return 0;
    case WM_MOVE: view_.parentMoved(); return 0;
    case WM_SETFOCUS: view_.focus(); return 0;
    case WM_DPICHANGED: {
      // The system's suggestion keeps the window's place and its size in logical pixels.
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      setIcons(HIWORD(wParam));
      return 0;
    }
    case WM_SETTINGCHANGE:
      if (isThemeChange(lParam)) followSystemTheme(window_);
      break;
    case WM_DESTROY: destroyed(); return 0;
    default: break;
  }
  return ::DefWindowProcW(window_, message, wParam, lParam);
}

void WebWindow::destroyed() {
  view_.close();
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  window_ = nullptr;
  if (bigIcon_ != nullptr) ::DestroyIcon(bigIcon_);
  if (smallIcon_ != nullptr) ::DestroyIcon(smallIcon_);
  bigIcon_ = smallIcon_ = nullptr;
  host_.windowClosed();
  if (std::function<void()> closed = std::move(onClosed)) closed();
}

void WebWindow::show() {
  if (window_ == nullptr) return;
  ::ShowWindow(window_, SW_SHOWNORMAL);
  ::UpdateWindow(window_);
  ::SetForegroundWindow(window_);
  // The page takes the keyboard (a search box with the focus gets the typing at once).
  view_.focus();
}

void WebWindow::evaluateScript(const std::string& script) { view_.evaluate(script); }

void WebWindow::reload() { view_.reload(); }

void WebWindow::quit() {
  if (endsProgram_) ::PostQuitMessage(0);
}

void WebWindow::close() {
  if (window_ != nullptr) ::DestroyWindow(window_);
}

void WebWindow::dispatch(std::function<void()> fn) { queue_.push(std::move(fn)); }

void WebWindow::openFileDialog(const OpenDialogRequest& request, std::function<void(DialogResult)> done) {
  if (::GetCurrentThreadId() == thread_) {
    done(DialogResult{false, {}, "the dialog cannot wait on the interface thread"});
    return;
  }
  queue_.push([this, request, done = std::move(done)] { done(showFileDialog(window_, request)); });
}

HWND findProgramWindow() {
  const DWORD self = ::GetCurrentProcessId();
  for (HWND window = ::FindWindowExW(nullptr, nullptr, kWindowClass, nullptr); window != nullptr;
       window = ::FindWindowExW(nullptr, window, kWindowClass, nullptr)) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process == self) return window;
  }
  return nullptr;
}

}  // namespace lumoset::shell::webview2
