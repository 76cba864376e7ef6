#pragma once
// Bringing the program's window forward when a later start asks for it (one window per
// working directory: platform/single_instance.h).
#include <string>

namespace lumoset::shell {

// From any thread but the interface thread: shows the window above the others and gives it
// the focus, as far as the window manager allows. startupId is the desktop's
// startup-notification id of the start that asked, or empty. Before the window is first shown
// it leaves it alone: it is about to be shown. Waits for the interface thread to take the
// request, at most 2 s, and answers whether the program still has its window: false once the
// window is gone or the interface thread no longer runs (the program is ending).
bool presentWindow(std::string startupId);

}  // namespace lumoset::shell
