#pragma once
// The native open and save dialogs on Windows: the common item dialog, modal to the window, on
// the window's thread (a COM single-threaded apartment), from the request the core builds.
#include <windows.h>
// After windows.h, which it needs.
#include <shobjidl.h>

#include "service/shell_context.h"

namespace lumoset::shell::webview2 {

// Shows the open (or, for request.save, the save) dialog modal to owner and returns when it
// closes: the chosen file's path, or, when none was chosen, "no file was chosen", as the GTK
// dialog answers.
DialogResult showFileDialog(HWND owner, const OpenDialogRequest& request);

// The same with a dialog the caller made: its title, filters (a Program filter shows the
// programs, windowsPatternOf), options (the file must exist to be opened; one that exists is
// confirmed before it is saved over; file-system paths only), folder and file name set from
// the request, then shown.
DialogResult runFileDialog(IFileDialog& dialog, HWND owner, const OpenDialogRequest& request);

}  // namespace lumoset::shell::webview2
