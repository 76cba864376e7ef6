// The floor of the window benchmarks: the least a GTK3 + WebKitGTK program does to show a page
// of its own. One window of the program's size, one web view, a one-line page served from a
// custom scheme, the window shown when the first load finishes, and one script-message
// handler that answers each message by running a script in the page, the way the program
// answers its calls. Nothing else: no bindings, no threads, no files of its own.
//
// The page's window.floorEcho(text) posts {"id":n,"text":...} to the "echo" handler and
// returns a promise that the answer settles.
//
// Built twice, like the program: plain, and with LUMOSET_FLOOR_WEBDRIVER so that
// WebKitWebDriver can drive its window (application name "lumoset-floor").
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstring>
#include <string>

namespace {

constexpr const char* kPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Floor</title><script>"
    "(()=>{const p=new Map();let n=0;"
    "window.floorEcho=(t)=>new Promise((resolve)=>{n+=1;p.set(n,resolve);"
    "window.webkit.messageHandlers.echo.postMessage(JSON.stringify({id:n,text:t}));});"
    "window.__floorSettle=(a)=>{const r=p.get(a.id);if(r){p.delete(a.id);r(a.text);}};})();"
    "</script></head><body><p>Lumoset floor</p></body></html>\n";

WebKitWebView* view = nullptr;
GtkWidget* window = nullptr;
bool shown = false;

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, std::strlen(kPage), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(kPage)), "text/html");
  g_object_unref(stream);
}

void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED && !shown) {
    shown = true;
    gtk_widget_show(window);
  }
}

// The message is the JSON text {"id":n,"text":...}; it goes back unchanged as the argument.
void echo(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  gchar* text = jsc_value_to_string(value);
  std::string script = "window.__floorSettle(";
  script += text ? text : "null";
  script += ");";
  g_free(text);
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

gboolean quit(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

#ifdef LUMOSET_FLOOR_WEBDRIVER
WebKitWebView* automationWebView(WebKitAutomationSession*, gpointer) { return view; }

void automationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "lumoset-floor");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automationWebView), nullptr);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  g_unix_signal_add(SIGTERM, quit, nullptr);
  g_unix_signal_add(SIGINT, quit, nullptr);

  WebKitWebContext* context = webkit_web_context_get_default();
  // The leanest cache model, the one the program uses too.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, "floor", serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "floor");
#ifdef LUMOSET_FLOOR_WEBDRIVER
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(automationStarted), nullptr);
  constexpr gboolean automation = TRUE;
#else
  constexpr gboolean automation = FALSE;
#endif

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 500);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::echo", G_CALLBACK(echo), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "echo");
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                      "is-controlled-by-automation", automation, nullptr));
  g_object_unref(content);
  g_signal_connect(view, "load-changed", G_CALLBACK(loadChanged), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  webkit_web_view_load_uri(view, "floor://localhost/");

  gtk_main();
  return 0;
}
