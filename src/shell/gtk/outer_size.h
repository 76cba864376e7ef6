#pragma once
#include <gtk/gtk.h>

namespace lumoset::shell::gtk {

// Gives the window the outer size width × height in logical pixels, frame and title bar
// included, and centres that outer rectangle in the work area of the monitor under the
// pointer, under an X11 window manager that draws a frame. Call it once, right after the
// window is made and before it is shown: the window is realised at once, and the window
// manager is asked for the frame it will draw (_NET_REQUEST_FRAME_EXTENTS), so that the
// client area and position are set before the window is first mapped. A window manager that
// does not answer before the window is mapped gets the correction when it first reports the
// frame. Later changes of the frame (maximising, the user's own resizing) are left alone.
// Without a window manager, or on another windowing system, the window keeps the size that
// GTK gives it (width × height for the client area).
void keepOuterSize(GtkWindow* window, int width, int height);

}  // namespace lumoset::shell::gtk
