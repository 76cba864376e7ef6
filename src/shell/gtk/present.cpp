// Bringing the window forward on GTK: the request is carried to the interface thread, where
// the window is presented with the requesting start's startup-notification id when it has
// one (the id carries the time of the user's action, which the window manager's focus rules
// weigh), or with the X server's current time.
#include "shell/gtk/present.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <string>
#include <utility>

#include "shell/gtk/interface_thread.h"
#include "shell/present.h"

namespace lumoset::shell {
namespace {

GtkWindow* target = nullptr;  // read and written on the interface thread only

// The time of the user's action that a startup-notification id carries ("..._TIME<n>").
guint32 timeOfStartupId(const std::string& id) {
  const std::size_t at = id.rfind("_TIME");
  if (at == std::string::npos) return GDK_CURRENT_TIME;
  guint64 time = g_ascii_strtoull(id.c_str() + at + 5, nullptr, 10);
  return static_cast<guint32>(time);
}

// On the interface thread: brings the window forward when it is shown, and answers whether
// the window is there.
bool presentNow(const std::string& startupId) {
  if (!target) return false;
  if (gtk_widget_get_visible(GTK_WIDGET(target))) {
    guint32 time = GDK_CURRENT_TIME;
    if (!startupId.empty()) {
      // Ends the desktop's startup notification of that start, and notes its time.
      gtk_window_set_startup_id(target, startupId.c_str());
      time = timeOfStartupId(startupId);
    }
#ifdef GDK_WINDOWING_X11
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(target));
    if (time == GDK_CURRENT_TIME && window && GDK_IS_X11_WINDOW(window)) {
      time = gdk_x11_get_server_time(window);
    }
#endif
    gtk_window_present_with_time(target, time);
  }
  return true;
}

void forget(GtkWidget*, gpointer) { target = nullptr; }

}  // namespace

bool presentWindow(std::string startupId) {
  return gtk::askInterfaceThread([startupId = std::move(startupId)] { return presentNow(startupId); });
}

namespace gtk {

void presentOnRequest(GtkWindow* window) {
  target = window;
  g_signal_connect(window, "destroy", G_CALLBACK(forget), nullptr);
}

}  // namespace gtk
}  // namespace lumoset::shell
