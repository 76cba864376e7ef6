#pragma once
#include <gtk/gtk.h>

namespace lumoset::shell::gtk {

// Makes `window` the one that presentWindow (shell/present.h) brings forward.
void presentOnRequest(GtkWindow* window);

}  // namespace lumoset::shell::gtk
