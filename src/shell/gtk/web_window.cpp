// The GTK3 + WebKitGTK window with the page: what the shell does with its events is the same
// for every toolkit and lives in Host (host.h).
#include "shell/gtk/web_window.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "shell/assets.h"
#include "shell/gtk/dialog.h"
#include "shell/gtk/icons.h"
#include "shell/gtk/outer_size.h"

namespace lumoset::shell::gtk {
namespace {

constexpr const char* kScheme = "lumoset";
// The WebWindow a web view belongs to, as the view's data under this key.
constexpr const char* kWindowKey = "lumoset-window";

// ---- the page, served from memory ----

void finishWith(WebKitURISchemeRequest* request, Response response) {
  auto* body = new std::string(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* answer =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
  std::string mime = response.contentType.substr(0, response.contentType.find(';'));
  webkit_uri_scheme_response_set_content_type(answer, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", response.contentType.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  auto* shell = view ? static_cast<WebWindow*>(g_object_get_data(G_OBJECT(view), kWindowKey)) : nullptr;
  if (!shell) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no window for this view");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gchar* uri = webkit_uri_scheme_request_get_uri(request);
  const gchar* path = webkit_uri_scheme_request_get_path(request);
  finishWith(request, shell->host.serve(uri ? uri : "", path ? path : ""));
}

// ---- the web view stays home ----

gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  auto* shell = static_cast<WebWindow*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && shell->host.allowsNavigation(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: webkit_policy_decision_ignore(decision); return TRUE;
    default: return FALSE;
  }
}

GtkWidget* refuseNewWindow(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean refuseContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

// ---- the page's life ----

void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // The first navigation has completed, whether it loaded or failed.
  if (event == WEBKIT_LOAD_FINISHED) static_cast<WebWindow*>(data)->host.pageLoaded();
}

void webProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                         : "was ended";
  static_cast<WebWindow*>(data)->host.pageProcessEnded(why);
}

// ---- messages from the page ----

std::string messageText(WebKitJavascriptResult* result) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return {};
  gchar* text = jsc_value_to_string(value);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

void callMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  static_cast<WebWindow*>(data)->host.receive(Channel::Call, messageText(result));
}

void logMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  static_cast<WebWindow*>(data)->host.receive(Channel::Log, messageText(result));
}

void onDestroy(GtkWidget*, gpointer data) {
  auto* shell = static_cast<WebWindow*>(data);
  shell->window = nullptr;
  shell->view = nullptr;
  shell->host.windowClosed();
  if (std::function<void()> closed = std::move(shell->onClosed)) closed();
}

std::string hexColour(const Colour& c) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", c.r, c.g, c.b);
  return buffer;
}

// The program's name, as its data folders are named: the executable's, without the window
// program's "-window" (lumoset-window keeps the folders of lumoset).
std::string executableName() {
  gchar* target = g_file_read_link("/proc/self/exe", nullptr);
  std::string name = "lumoset";
  if (target) {
    gchar* base = g_path_get_basename(target);
    name = base;
    g_free(base);
    g_free(target);
  }
  constexpr std::string_view kWindowSuffix = "-window";
  if (name.size() > kWindowSuffix.size() && name.ends_with(kWindowSuffix))
    name.resize(name.size() - kWindowSuffix.size());
  return name;
}

// The time of the user's action that a startup-notification id carries ("..._TIME<n>").
guint32 timeOfStartupId(const std::string& id) {
  const std::size_t at = id.rfind("_TIME");
  if (at == std::string::npos) return GDK_CURRENT_TIME;
  return static_cast<guint32>(g_ascii_strtoull(id.c_str() + at + 5, nullptr, 10));
}

}  // namespace

void WebWindow::show() {
  if (!window) return;
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  // The page takes the keyboard (a search box with the focus gets the typing at once).
  if (view) gtk_widget_grab_focus(GTK_WIDGET(view));
  if (endsProgram) {
    gtk_widget_show(window);
    return;
  }
  // A window opened for a later start comes to the front with that start's id.
  if (!startupId.empty()) gtk_window_set_startup_id(GTK_WINDOW(window), startupId.c_str());
  gtk_widget_show(window);
  gtk_window_present_with_time(GTK_WINDOW(window), startupId.empty() ? GDK_CURRENT_TIME : timeOfStartupId(startupId));
}

void WebWindow::evaluateScript(const std::string& script) {
  if (!view) return;
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void WebWindow::quit() {
  if (endsProgram) gtk_main_quit();
}

void WebWindow::reload() {
  if (view) webkit_web_view_reload(view);
}

void WebWindow::close() {
  if (window) gtk_widget_destroy(window);
}

void WebWindow::dispatch(std::function<void()> fn) {
  // Ahead of redraws and other idle work, like any event from outside.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void WebWindow::openFileDialog(const OpenDialogRequest& request, std::function<void(DialogResult)> done) {
  gtk::openFileDialog([this] { return window ? GTK_WINDOW(window) : nullptr; }, request, std::move(done));
}

WebKitWebContext* makeWebContext(bool automation) {
  // The web view keeps its data and caches in directories named after the executable.
  std::string name = executableName();
  gchar* dataDir = g_build_filename(g_get_user_data_dir(), name.c_str(), nullptr);
  gchar* cacheDir = g_build_filename(g_get_user_cache_dir(), name.c_str(), nullptr);
  // Private (0700, parents too) as the XDG base directories want; the web view would make
  // them 0755. The data one is also the working directory of `--data-home`.
  g_mkdir_with_parents(dataDir, 0700);
  g_mkdir_with_parents(cacheDir, 0700);
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", dataDir, "base-cache-directory", cacheDir, nullptr);
  g_free(dataDir);
  g_free(cacheDir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, kScheme, serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  if (automation) webkit_web_context_set_automation_allowed(context, TRUE);
  return context;
}

void buildWindow(WebWindow& shell, const WindowLook& look, WebKitWebContext* context, WebKitWebView* related,
                 bool automation) {
  shell.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(shell.window);
  gtk_window_set_title(window, look.title.c_str());
  gtk_window_set_default_size(window, look.width, look.height);
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (GList* icons = programIcons()) {
    gtk_window_set_icon_list(window, icons);
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
  }
  GtkCssProvider* css = gtk_css_provider_new();
  std::string rule = "window { background-color: " + hexColour(look.background) + "; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(shell.window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  g_signal_connect(shell.window, "destroy", G_CALLBACK(onDestroy), &shell);
  // Outer size and centring under a window manager's frame (realises the window).
  keepOuterSize(window, look.width, look.height);

  // Messages from the page: calls and page-log lines.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::lumoset", G_CALLBACK(callMessage), &shell);
  g_signal_connect(content, "script-message-received::lumosetLog", G_CALLBACK(logMessage), &shell);
  webkit_user_content_manager_register_script_message_handler(content, "lumoset");
  webkit_user_content_manager_register_script_message_handler(content, "lumosetLog");

  // A related view shares its web process (and its context): a second window needs no new
  // page process.
  shell.view = WEBKIT_WEB_VIEW(
      related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", content,
                             "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr)
              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                             "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  g_object_set_data(G_OBJECT(shell.view), kWindowKey, &shell);
  WebKitSettings* settings = webkit_web_view_get_settings(shell.view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Any alpha but 0 makes the view opaque.
  GdkRGBA background{look.background.r / 255.0, look.background.g / 255.0, look.background.b / 255.0,
                     look.background.a == 0 ? 0.0 : 1.0};
  webkit_web_view_set_background_color(shell.view, &background);
  g_signal_connect(shell.view, "decide-policy", G_CALLBACK(decidePolicy), &shell);
  g_signal_connect(shell.view, "create", G_CALLBACK(refuseNewWindow), &shell);
  g_signal_connect(shell.view, "context-menu", G_CALLBACK(refuseContextMenu), &shell);
  g_signal_connect(shell.view, "load-changed", G_CALLBACK(loadChanged), &shell);
  g_signal_connect(shell.view, "web-process-terminated", G_CALLBACK(webProcessTerminated), &shell);
  gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));
  gtk_widget_show(GTK_WIDGET(shell.view));

  std::string address(kHome);
  if (!look.route.empty()) address += "#" + look.route;
  webkit_web_view_load_uri(shell.view, address.c_str());
}

}  // namespace lumoset::shell::gtk
