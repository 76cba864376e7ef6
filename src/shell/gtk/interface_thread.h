#pragma once
// A request of another thread taken on GTK's interface thread, whose answer the asking thread
// waits for: bringing the window forward, opening a link picker beside it.
#include <functional>

namespace lumoset::shell::gtk {

// From any thread but the interface thread: runs take there (at the default priority) and
// answers what take answered. Waits at most 2 s: false when the interface thread has not run it
// by then (it no longer runs, as the program ends, or is held up); take may still run later.
bool askInterfaceThread(std::function<bool()> take);

}  // namespace lumoset::shell::gtk
