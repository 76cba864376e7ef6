// Bringing the window forward on GTK: the request is carried to the interface thread, where
// the window is presented with the requesting start's startup-notification id when it has
// one (the id carries the time of the user's action, which the window manager's focus rules
// weigh), or with the X server's current time.
#include "gtk/present.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "present.h"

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

struct Request {
  std::string startupId;
  std::promise<bool> present;  // whether the window is there
};

gboolean presentNow(gpointer data) {
  std::unique_ptr<std::shared_ptr<Request>> holder(static_cast<std::shared_ptr<Request>*>(data));
  Request& request = **holder;
  const std::string* startupId = &request.startupId;
  request.present.set_value(target != nullptr);
  if (target && gtk_widget_get_visible(GTK_WIDGET(target))) {
    guint32 time = GDK_CURRENT_TIME;
    if (!startupId->empty()) {
      // Ends the desktop's startup notification of that start, and notes its time.
      gtk_window_set_startup_id(target, startupId->c_str());
      time = timeOfStartupId(*startupId);
    }
#ifdef GDK_WINDOWING_X11
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(target));
    if (time == GDK_CURRENT_TIME && window && GDK_IS_X11_WINDOW(window)) {
      time = gdk_x11_get_server_time(window);
    }
#endif
    gtk_window_present_with_time(target, time);
  }
  return G_SOURCE_REMOVE;
}

void forget(GtkWidget*, gpointer) { target = nullptr; }

}  // namespace

bool presentWindow(std::string startupId) {
  auto request = std::make_shared<Request>();
  request->startupId = std::move(startupId);
  std::future<bool> present = request->present.get_future();
  g_idle_add_full(G_PRIORITY_DEFAULT, presentNow, new std::shared_ptr<Request>(request), nullptr);
  if (present.wait_for(std::chrono::seconds(2)) != std::future_status::ready) return false;
  return present.get();
}

namespace gtk {

void presentOnRequest(GtkWindow* window) {
  target = window;
  g_signal_connect(window, "destroy", G_CALLBACK(forget), nullptr);
}

}  // namespace gtk
}  // namespace lumoset::shell
