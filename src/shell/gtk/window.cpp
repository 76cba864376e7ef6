// The window shell's run on GTK3 + WebKitGTK: the program's one window (gtk/web_window.h) on
// the embedded page, the signals that end it, and the link pickers a later start may ask for.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "shell/assets.h"
#include "shell/gtk/gio_types.h"
#include "shell/gtk/picker.h"
#include "shell/gtk/present.h"
#include "shell/gtk/theme.h"
#include "shell/gtk/web_window.h"
#include "shell/log.h"
#include "shell/shell.h"
#include "shell/window_host.h"

namespace lumoset::shell {
namespace {

gboolean onSignal(gpointer data) {
  static_cast<Host*>(data)->interrupted();
  return G_SOURCE_CONTINUE;
}

#ifdef LUMOSET_WEBDRIVER
constexpr bool kAutomation = true;

// WebKitWebDriver drives the program's window: every browsing context it asks for is its view.
WebKitWebView* automationWebView(WebKitAutomationSession*, gpointer data) {
  return static_cast<gtk::WebWindow*>(data)->view;
}

void automationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "lumoset");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automationWebView), data);
}
#else
constexpr bool kAutomation = false;
#endif

}  // namespace

RunResult run(const Options& options) {
  // Before GTK, the colour scheme's watch and WebKit start threads that register them.
  gtk::registerGioTypes();
  g_set_prgname("lumoset");
  if (!gtk_init_check(nullptr, nullptr)) {
    const gchar* display = gdk_get_display_arg_name();
    if (!display || !*display) display = g_getenv("WAYLAND_DISPLAY");
    if (!display || !*display) display = g_getenv("DISPLAY");
    if (!display || !*display) {
      return {std::string("cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set")};
    }
    return {std::string("cannot open display '") + display + "'"};
  }

  // These live until every task has finished; a task that never does keeps them to the end of
  // the process.
  auto* logger = new Logger(LogLevel::Error);
  applyLogLevel(*logger, std::getenv(kLogLevelVariable));
  auto* host = new Host(*logger, options.bind, pageFiles(), runtimeFiles());
  auto* shell = new gtk::WebWindow(*host, true);
  host->attach(*shell);

  const guint interrupt = g_unix_signal_add(SIGINT, onSignal, host);
  const guint terminate = g_unix_signal_add(SIGTERM, onSignal, host);

  gtk::followColourScheme();

  WebKitWebContext* context = gtk::makeWebContext(kAutomation);
#ifdef LUMOSET_WEBDRIVER
  g_signal_connect(context, "automation-started", G_CALLBACK(automationStarted), shell);
#endif

  // The window: hidden until the page's first navigation has completed; the one that a later
  // start in the same working directory brings forward, and beside which it opens pickers.
  gtk::buildWindow(*shell, options.look, context, nullptr, kAutomation);
  g_object_unref(context);
  gtk::presentOnRequest(GTK_WINDOW(shell->window));
  gtk::offerPickers(shell->view, *logger, options, kAutomation);

  // The services get the context on a task of their own; calls wait for it.
  host->start(options.onStartup);

  gtk_main();

  // The signals end the process again as they do by default.
  g_source_remove(interrupt);
  g_source_remove(terminate);
  const bool finished = host->finish(kFinishGrace);
  if (shell->window) gtk_widget_destroy(shell->window);
  if (finished) {
    delete shell;
    delete host;
    delete logger;
  }
  return {std::nullopt, finished};
}

}  // namespace lumoset::shell
