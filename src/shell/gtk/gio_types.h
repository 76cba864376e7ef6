#pragma once

namespace lumoset::shell::gtk {

// Registers, on the calling thread, the GObject types of GIO's sockets, streams and D-Bus
// connections. To be called on the main thread before any other thread runs: GLib registers a
// type on its first use, and two threads registering these at once (a pool thread connecting
// to the session bus, the main thread starting WebKit's automation) can each wait for the
// other's lock for good, leaving a program that never shows its window.
// Starts no thread but GLib's worker, which the program's signal watches start anyway.
void registerGioTypes();

}  // namespace lumoset::shell::gtk
