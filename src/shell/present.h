#pragma once
// Bringing the program's window forward when a later start asks for it (one window per
// working directory: platform/single_instance.h).
#include <string>

namespace lumoset::shell {

// From any thread: shows the window above the others and gives it the focus, as far as the
// window manager allows. startupId is the desktop's startup-notification id of the start that
// asked, or empty. Before the window is first shown it does nothing: it is about to be shown.
void presentWindow(std::string startupId);

}  // namespace lumoset::shell
