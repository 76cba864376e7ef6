// The WebView2 web view: what the shell does with its events is the same for every toolkit and
// lives in Host (host.h).
#include "shell/webview2/web_view.h"

#include <shlwapi.h>

#include <nlohmann/json.hpp>
#include <utility>

#include "platform/win32/support.h"

namespace lumoset::shell::webview2 {
namespace {

using platform::win32::narrow;
using platform::win32::widen;

// A text the runtime hands out, freed with CoTaskMemFree; "" when the call fails.
template <class Get>
std::string takeText(Get get) {
  LPWSTR text = nullptr;
  std::string out;
  if (SUCCEEDED(get(&text)) && text != nullptr) out = narrow(text);
  ::CoTaskMemFree(text);
  return out;
}

std::string reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    default: return "";
  }
}

}  // namespace

std::string pathOf(std::string_view uri) {
  const std::size_t scheme = uri.find("://");
  if (scheme == std::string_view::npos) return "/";
  const std::size_t path = uri.find_first_of("/?#", scheme + 3);
  if (path == std::string_view::npos) return "/";
  if (uri[path] != '/') return "/" + std::string(uri.substr(path));
  return std::string(uri.substr(path));
}

std::string responseHeaders(const Response& response) {
  return "Content-Type: " + response.contentType + "\r\nCache-Control: no-cache";
}

std::optional<PageMessage> decodeWebMessage(std::string_view json) {
  const nlohmann::json message = nlohmann::json::parse(json, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  const auto channel = message.find("channel");
  const auto text = message.find("text");
  if (channel == message.end() || text == message.end() || !channel->is_string() || !text->is_string()) {
    return std::nullopt;
  }
  if (*channel == "lumoset") return PageMessage{Channel::Call, text->get<std::string>()};
  if (*channel == "lumosetLog") return PageMessage{Channel::Log, text->get<std::string>()};
  return std::nullopt;
}

std::optional<std::string> processFailure(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED: return "ended";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE: return "stopped responding";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: return "ended with the web view's browser process";
    default: return std::nullopt;
  }
}

HRESULT WebView::create(ICoreWebView2Environment* environment, HWND window, Colour background, std::string route,
                        std::function<void(HRESULT)> failed) {
  environment_ = Com<ICoreWebView2Environment>::share(environment);
  window_ = window;
  background_ = background;
  route_ = std::move(route);
  failed_ = std::move(failed);
  return environment->CreateCoreWebView2Controller(
      window, handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                  IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                  [this](HRESULT result, ICoreWebView2Controller* controller) { return made(result, controller); })
                  .get());
}

HRESULT WebView::made(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || controller == nullptr) {
    if (failed_) failed_(FAILED(result) ? result : E_POINTER);
    return S_OK;
  }
  controller_ = Com<ICoreWebView2Controller>::share(controller);
  if (FAILED(controller_->get_CoreWebView2(view_.put())) || !view_) {
    controller_ = {};
    if (failed_) failed_(E_NOINTERFACE);
    return S_OK;
  }
  // Before anything is drawn: the window's colour, where the page has not painted yet. Any
  // alpha but 0 is opaque (the runtime takes 0 or 255).
  if (const auto coloured = controller_.as<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
    coloured->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{static_cast<BYTE>(background_.a == 0 ? 0 : 255),
                                                            background_.r, background_.g, background_.b});
  }
  if (!sized_ && window_ != nullptr) ::GetClientRect(window_, &bounds_);
  controller_->put_Bounds(bounds_);
  controller_->put_IsVisible(TRUE);
  applySettings();
  addHandlers();

  std::string address(kWebView2Home);
  if (!route_.empty()) address += "#" + route_;
  view_->Navigate(widen(address).c_str());
  return S_OK;
}

// The page is the program's: no browser menus, tools, keys, status bar, zoom or gestures.
void WebView::applySettings() {
  Com<ICoreWebView2Settings> settings;
  if (FAILED(view_->get_Settings(settings.put())) || !settings) return;
  settings->put_AreDefaultContextMenusEnabled(FALSE);
  settings->put_AreDevToolsEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  settings->put_AreHostObjectsAllowed(FALSE);
  // Runtimes before these settings existed simply lack them.
  if (const auto keys = settings.as<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3)) {
    keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  }
  if (const auto pinch = settings.as<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5)) {
    pinch->put_IsPinchZoomEnabled(FALSE);
  }
  if (const auto swipe = settings.as<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6)) {
    swipe->put_IsSwipeNavigationEnabled(FALSE);
  }
}

void WebView::addHandlers() {
  EventRegistrationToken token{};
  view_->AddWebResourceRequestedFilter(kHomeRequests, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  view_->add_WebResourceRequested(
      handler<ICoreWebView2WebResourceRequestedEventHandler>(
          IID_ICoreWebView2WebResourceRequestedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return serveRequest(args); })
          .get(),
      &token);
  view_->add_NavigationStarting(
      handler<ICoreWebView2NavigationStartingEventHandler>(
          IID_ICoreWebView2NavigationStartingEventHandler,
          [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) { return navigationStarting(args); })
          .get(),
      &token);
  // No new window, whatever its address, as in the GTK window: window.open answers null.
  view_->add_NewWindowRequested(
      handler<ICoreWebView2NewWindowRequestedEventHandler>(
          IID_ICoreWebView2NewWindowRequestedEventHandler,
          [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return args->put_Handled(TRUE); })
          .get(),
      &token);
  // The first navigation has completed, whether it loaded or failed: the window shows.
  view_->add_NavigationCompleted(handler<ICoreWebView2NavigationCompletedEventHandler>(
                                     IID_ICoreWebView2NavigationCompletedEventHandler,
                                     [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
                                       host_.pageLoaded();
                                       return S_OK;
                                     })
                                     .get(),
                                 &token);
  view_->add_WebMessageReceived(
      handler<ICoreWebView2WebMessageReceivedEventHandler>(
          IID_ICoreWebView2WebMessageReceivedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) { return messageReceived(args); })
          .get(),
      &token);
  view_->add_ProcessFailed(
      handler<ICoreWebView2ProcessFailedEventHandler>(
          IID_ICoreWebView2ProcessFailedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) { return processFailed(args); })
          .get(),
      &token);
}

HRESULT WebView::serveRequest(ICoreWebView2WebResourceRequestedEventArgs* args) {
  Com<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
  const std::string uri = takeText([&](LPWSTR* text) { return request->get_Uri(text); });
  const Response response = host_.serve(uri, pathOf(uri));
  // The stream keeps its own copy of the bytes.
  Com<IStream> content(::SHCreateMemStream(reinterpret_cast<const BYTE*>(response.body.data()),
                                           static_cast<UINT>(response.body.size())));
  if (!content) return E_OUTOFMEMORY;
  Com<ICoreWebView2WebResourceResponse> answer;
  const HRESULT made = environment_->CreateWebResourceResponse(content.get(), response.status,
                                                               widen(reasonPhrase(response.status)).c_str(),
                                                               widen(responseHeaders(response)).c_str(), answer.put());
  if (FAILED(made)) return made;
  return args->put_Response(answer.get());
}

HRESULT WebView::navigationStarting(ICoreWebView2NavigationStartingEventArgs* args) {
  const std::string uri = takeText([&](LPWSTR* text) { return args->get_Uri(text); });
  if (!host_.allowsNavigation(uri)) args->put_Cancel(TRUE);
  return S_OK;
}

HRESULT WebView::messageReceived(ICoreWebView2WebMessageReceivedEventArgs* args) {
  // Only the page itself posts: a document from anywhere else is not listened to.
  const std::string source = takeText([&](LPWSTR* text) { return args->get_Source(text); });
  if (!host_.allowsNavigation(source)) return S_OK;
  const std::string json = takeText([&](LPWSTR* text) { return args->get_WebMessageAsJson(text); });
  if (std::optional<PageMessage> message = decodeWebMessage(json)) {
    host_.receive(message->channel, std::move(message->text));
  } else {
    host_.log(LogLevel::Warning, "the page posted a message that is no call and no log line");
  }
  return S_OK;
}

HRESULT WebView::processFailed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
  if (const std::optional<std::string> why = processFailure(kind)) host_.pageProcessEnded(*why);
  return S_OK;
}

void WebView::resize(const RECT& bounds) {
  bounds_ = bounds;
  sized_ = true;
  if (controller_) controller_->put_Bounds(bounds);
}

void WebView::focus() {
  if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebView::parentMoved() {
  if (controller_) controller_->NotifyParentWindowPositionChanged();
}

void WebView::reload() {
  if (view_) view_->Reload();
}

void WebView::evaluate(const std::string& script) {
  if (!view_) return;
  // The answer of the script is nobody's: the page settles its own calls.
  view_->ExecuteScript(
      widen(script).c_str(),
      handler<ICoreWebView2ExecuteScriptCompletedHandler>(IID_ICoreWebView2ExecuteScriptCompletedHandler, [](HRESULT,
                                                                                                             LPCWSTR) {
        return S_OK;
      }).get());
}

void WebView::close() {
  view_ = {};
  if (controller_) controller_->Close();
  controller_ = {};
  environment_ = {};
}

}  // namespace lumoset::shell::webview2
