#pragma once
// The web view of the WebView2 window: the runtime's controller in the window's client area,
// its settings, the page served from memory, the rule that keeps it home, and the page's
// messages, all handed to the window's Host (host.h).
//
// WebView2 has no scheme of its own for the page, so the page is served under
// https://lumoset.localhost/, a host name that never resolves: every request to it is
// answered by the Host through WebResourceRequested, from the embedded files, and a secure
// origin lets module scripts, lazy chunks and fonts load as they do from the GTK window's
// secure scheme.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "WebView2.h"
#include "shell/shell.h"
#include "shell/webview2/com.h"
#include "shell/window_host.h"

namespace lumoset::shell::webview2 {

// The page's home in WebView2, and the requests WebResourceRequested is asked for.
inline constexpr std::string_view kWebView2Home = "https://lumoset.localhost/";
inline constexpr wchar_t kHomeRequests[] = L"https://lumoset.localhost/*";

// The path of an absolute address: what follows its host ("/" when nothing does), query and
// fragment kept, as the page server takes it.
std::string pathOf(std::string_view uri);

// The response headers of an answer, as CreateWebResourceResponse takes them (lines parted
// by CR LF): its content type, and no caching, as the GTK window's scheme answers.
std::string responseHeaders(const Response& response);

// A message the page posted on WebView2's one channel: the handler it names and its text
// (ipc.js posts {"channel":"lumoset"|"lumosetLog","text":"<text>"}). Nothing for any other
// JSON text.
struct PageMessage {
  Channel channel;
  std::string text;
};
std::optional<PageMessage> decodeWebMessage(std::string_view json);

// What happened to the page's process, as Host::pageProcessEnded tells it; nothing for a
// process the runtime starts again by itself (GPU, utilities).
std::optional<std::string> processFailure(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

class WebView {
 public:
  explicit WebView(Host& host) : host_(host) {}
  ~WebView() { close(); }
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // Asks the environment for the web view in window's client area. Once the runtime has made
  // it (on this thread's message loop): background, settings, handlers, and the page loaded
  // at route ("" for the page's home view). failed is told the HRESULT when the runtime does
  // not make it.
  HRESULT create(ICoreWebView2Environment* environment, HWND window, Colour background, std::string route,
                 std::function<void(HRESULT)> failed);

  // The window's client area (device pixels); kept for the web view until it is made.
  void resize(const RECT& bounds);
  // Gives the page the keyboard.
  void focus();
  // The window has moved: the web view places its popups (a select's list) again.
  void parentMoved();
  // Runs the script in the page; nothing before the web view is made or after it is closed.
  void evaluate(const std::string& script);
  // Loads the page again (the runtime starts a new page process where the last one ended).
  void reload();
  // Closes the web view; its events stop.
  void close();

 private:
  HRESULT made(HRESULT result, ICoreWebView2Controller* controller);
  void applySettings();
  void addHandlers();
  HRESULT serveRequest(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT navigationStarting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT messageReceived(ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT processFailed(ICoreWebView2ProcessFailedEventArgs* args);

  Host& host_;
  HWND window_ = nullptr;
  Colour background_;
  std::string route_;
  std::function<void(HRESULT)> failed_;
  RECT bounds_{};
  bool sized_ = false;
  Com<ICoreWebView2Environment> environment_;
  Com<ICoreWebView2Controller> controller_;
  Com<ICoreWebView2> view_;
};

}  // namespace lumoset::shell::webview2
