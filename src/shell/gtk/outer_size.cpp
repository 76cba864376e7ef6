// The window's outer size under an X11 window manager, from the frame extents that the
// window manager publishes on the window (_NET_FRAME_EXTENTS: left, right, top, bottom).
#include "shell/gtk/outer_size.h"

#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

#include <array>
#include <optional>

namespace lumoset::shell::gtk {

#ifdef GDK_WINDOWING_X11
namespace {

struct Frame {
  long left = 0, right = 0, top = 0, bottom = 0;  // device pixels
  bool operator==(const Frame&) const = default;
};

struct State {
  int width;
  int height;
  std::optional<Frame> applied;  // the frame the size and position were last made for
  bool settled = false;          // the first report after mapping has been seen
};

std::optional<Frame> frameOf(GdkWindow* window) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(window));
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  const Atom extents = gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(window), "_NET_FRAME_EXTENTS");
  gdk_x11_display_error_trap_push(gdk_window_get_display(window));
  const int status = XGetWindowProperty(display, GDK_WINDOW_XID(window), extents, 0, 4, False, XA_CARDINAL, &type,
                                        &format, &count, &remaining, &data);
  gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(window));
  std::optional<Frame> frame;
  if (status == Success && type == XA_CARDINAL && format == 32 && count == 4 && data) {
    const auto* values = reinterpret_cast<const long*>(data);  // format 32 comes as longs
    frame = Frame{values[0], values[1], values[2], values[3]};
  }
  if (data) XFree(data);
  return frame;
}

GdkMonitor* monitorUnderPointer(GdkDisplay* display) {
  if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
    if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y)) return monitor;
    }
  }
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
  return gdk_display_get_monitor(display, 0);
}

// Client area = outer size less the frame; the frame's top-left corner goes where the outer
// rectangle is centred (GTK's windows keep the north-west gravity, by which the window manager
// places the frame's corner at the position asked for).
void apply(GtkWindow* window, State& state, const Frame& frame) {
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  const int scale = gdkWindow ? gdk_window_get_scale_factor(gdkWindow) : 1;
  const int frameWidth = static_cast<int>((frame.left + frame.right) / scale);
  const int frameHeight = static_cast<int>((frame.top + frame.bottom) / scale);
  const int clientWidth = state.width - frameWidth;
  const int clientHeight = state.height - frameHeight;
  if (clientWidth <= 0 || clientHeight <= 0) return;
  gtk_window_resize(window, clientWidth, clientHeight);

  if (GdkMonitor* monitor = monitorUnderPointer(gtk_widget_get_display(GTK_WIDGET(window)))) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    gtk_window_move(window, area.x + (area.width - state.width) / 2, area.y + (area.height - state.height) / 2);
  }
  state.applied = frame;
}

void askForFrame(GtkWidget* widget, gpointer) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window || !GDK_IS_X11_WINDOW(window)) return;
  GdkDisplay* display = gdk_window_get_display(window);
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = GDK_WINDOW_XID(window);
  event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_REQUEST_FRAME_EXTENTS");
  event.xclient.format = 32;
  gdk_x11_display_error_trap_push(display);
  XSendEvent(xdisplay, DefaultRootWindow(xdisplay), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(xdisplay);
  gdk_x11_display_error_trap_pop_ignored(display);
}

gboolean frameChanged(GtkWidget* widget, GdkEventProperty* event, gpointer data) {
  auto& state = *static_cast<State*>(data);
  if (state.settled || event->atom != gdk_atom_intern_static_string("_NET_FRAME_EXTENTS")) {
    return FALSE;
  }
  const bool mapped = gtk_widget_get_mapped(widget);
  if (event->state == GDK_PROPERTY_NEW_VALUE) {
    if (std::optional<Frame> frame = frameOf(event->window); frame && frame != state.applied) {
      apply(GTK_WINDOW(widget), state, *frame);
    }
  }
  if (mapped) state.settled = true;
  return FALSE;
}

}  // namespace
#endif

void keepOuterSize(GtkWindow* window, int width, int height) {
#ifdef GDK_WINDOWING_X11
  if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) return;
  auto* state = new State{width, height, std::nullopt, false};
  g_object_set_data_full(G_OBJECT(window), "lumoset-outer-size", state,
                         [](gpointer p) { delete static_cast<State*>(p); });
  gtk_widget_add_events(GTK_WIDGET(window), GDK_PROPERTY_CHANGE_MASK);
  g_signal_connect(window, "property-notify-event", G_CALLBACK(frameChanged), state);
  g_signal_connect(window, "realize", G_CALLBACK(askForFrame), nullptr);
  gtk_widget_realize(GTK_WIDGET(window));
#else
  (void)window;
  (void)width;
  (void)height;
#endif
}

}  // namespace lumoset::shell::gtk
