#pragma once
#include <gtk/gtk.h>

#include <functional>

#include "service/shell_context.h"

namespace lumoset::shell::gtk {

// Shows the native open-file dialog on the interface thread, modal to the parent (asked for
// there, when the dialog is made), and returns at once; done gets the result when the dialog
// closes. Called from a task: on the interface thread, which would have to wait for itself,
// done gets a failure at once.
void openFileDialog(std::function<GtkWindow*()> parent, const OpenDialogRequest& request,
                    std::function<void(DialogResult)> done);

}  // namespace lumoset::shell::gtk
