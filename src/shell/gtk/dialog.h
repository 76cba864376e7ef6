#pragma once
#include <gtk/gtk.h>

#include "shell_context.h"

namespace lumoset::shell::gtk {

// Shows the native open-file dialog on the interface thread, modal to the parent, and waits
// until it closes. Called from a task, never from the interface thread.
DialogResult openFileDialog(GtkWindow* parent, const OpenDialogRequest& request);

}  // namespace lumoset::shell::gtk
