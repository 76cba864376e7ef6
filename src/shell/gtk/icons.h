#pragma once
// The program's icon in each of its embedded sizes, for a window of its own to show.
#include <gtk/gtk.h>

namespace lumoset::shell::gtk {

// The embedded PNGs as pixbufs (a reference each: g_list_free_full(list, g_object_unref));
// nullptr when none can be read.
GList* programIcons();

}  // namespace lumoset::shell::gtk
