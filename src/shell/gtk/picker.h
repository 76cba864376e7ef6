#pragma once
// Link pickers opened beside the program's window on GTK (shell/picker.h).
#include <webkit2/webkit2.h>

#include "shell/log.h"
#include "shell/shell.h"

namespace lumoset::shell::gtk {

// Where picker windows come from while the program's window is open: its web view (whose
// process and context they share), the logger, and the options that make the services. On the
// interface thread; from then until the view is destroyed, openPicker opens pickers.
void offerPickers(WebKitWebView* mainView, const Logger& logger, const Options& options, bool automation);

}  // namespace lumoset::shell::gtk
