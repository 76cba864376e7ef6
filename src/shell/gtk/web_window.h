#pragma once
// A GTK window whose whole content is a web view showing the embedded page, served through the
// lumoset: scheme and driven by a Host (host.h). The program's window is one; a link picker
// opened by a later start is another, with a Host of its own, in the same web context.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/shell.h"
#include "shell/window_host.h"

namespace lumoset::shell::gtk {

class WebWindow final : public Window {
 public:
  // endsProgram: the program's own window, whose closing ends the event loop.
  WebWindow(Host& host, bool endsProgram) : host(host), endsProgram(endsProgram) {}

  void show() override;
  void evaluateScript(const std::string& script) override;
  void quit() override;
  void close() override;
  void reload() override;
  void dispatch(std::function<void()> fn) override;
  void openFileDialog(const OpenDialogRequest& request, std::function<void(DialogResult)> done) override;

  Host& host;
  const bool endsProgram;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // The desktop's startup-notification id of the start that asked for the window, or empty:
  // the window is shown in front with it.
  std::string startupId;
  // Told once the window has gone, after its host.
  std::function<void()> onClosed;
};

// The web context of the program's web views: data and caches in the user's directories named
// after the executable, the lumoset: scheme served from each view's window's host, and
// WebDriver automation where the build allows it.
WebKitWebContext* makeWebContext(bool automation);

// Makes the window's GTK window and web view and starts loading the page at look.route; the
// window is shown once the page's first navigation has completed (Host::pageLoaded). The view
// shares related's web process when related is given, else it is a view of context.
void buildWindow(WebWindow& shell, const WindowLook& look, WebKitWebContext* context, WebKitWebView* related,
                 bool automation);

}  // namespace lumoset::shell::gtk
