// What the sanitizers are told of GLib, GIO, GObject and libsecret, which Debian does not build
// with them, in the tests that reach the Secret Service (linked into sanitizer builds only).
//
// ThreadSanitizer sees of these libraries only the calls they make into the C library (malloc,
// free, memcpy), not their own reads and writes nor their locks, which are futexes of GLib's
// own: a block GLib allocates on one thread and hands through its own queue to its D-Bus worker
// thread ("gdbus"), which frees it, is reported as a race inside GLib. called_from_lib takes
// such calls as the uninstrumented library's, as the rest of it already is; every access of
// the program's own code is still checked.
//
// LeakSanitizer reports 8 bytes that GIO allocates while secret_password_store_sync runs its
// main context and that the context keeps when libsecret drops it. The stacks are unwound in
// full (GLib has no frame pointers) so that the suppression can name that call and no other.
extern "C" {

const char* __tsan_default_suppressions() {
  return "called_from_lib:libglib-2.0.so.0\n"
         "called_from_lib:libgio-2.0.so.0\n"
         "called_from_lib:libgobject-2.0.so.0\n"
         "called_from_lib:libsecret-1.so.0\n";
}

const char* __lsan_default_suppressions() { return "leak:secret_password_storev_sync\n"; }

const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

}  // extern "C"
