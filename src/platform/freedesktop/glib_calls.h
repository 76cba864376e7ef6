#pragma once
// The calls of GLib's three libraries that the freedesktop.org platform makes, bound at their
// first use (platform/library_calls.h): GLib's key files for the default browser's look-up,
// GIO's trash, and the session bus and errors for the secret store (freedesktop/secret_calls.h).
// A command that needs none of them (opening a link, listing instances) never loads GLib, nor
// GIO and what it stands on (libmount, libselinux, libffi, zlib). Internal to the platform
// library.
#include <gio/gio.h>
#include <glib.h>

#include "base/result.h"
#include "platform/library_calls.h"

#define LUMOSET_GLIB_CALLS(X)   \
  X(g_free)                     \
  X(g_strfreev)                 \
  X(g_error_free)               \
  X(g_str_hash)                 \
  X(g_str_equal)                \
  X(g_hash_table_new)           \
  X(g_hash_table_insert)        \
  X(g_hash_table_unref)         \
  X(g_list_free_full)           \
  X(g_key_file_new)             \
  X(g_key_file_free)            \
  X(g_key_file_load_from_data)  \
  X(g_key_file_get_string)      \
  X(g_key_file_get_string_list) \
  X(g_key_file_get_boolean)

#define LUMOSET_GOBJECT_CALLS(X) X(g_object_unref)

#define LUMOSET_GIO_CALLS(X)     \
  X(g_io_error_quark)            \
  X(g_dbus_error_quark)          \
  X(g_bus_get_sync)              \
  X(g_dbus_connection_is_closed) \
  X(g_file_new_for_path)         \
  X(g_file_trash)

namespace lumoset::platform {

struct GLibCalls {
  LUMOSET_GLIB_CALLS(LUMOSET_CALL_POINTER)
};
struct GObjectCalls {
  LUMOSET_GOBJECT_CALLS(LUMOSET_CALL_POINTER)
};
struct GioCalls {
  LUMOSET_GIO_CALLS(LUMOSET_CALL_POINTER)
};

// GLib's own calls, bound once; the Error names the library or the call that is missing.
Result<const GLibCalls*> glibCalls();

// The three libraries' calls that GIO's users make, GLib's and GObject's with GIO's.
struct GioLibraries {
  const GLibCalls* glib = nullptr;
  const GObjectCalls* gobject = nullptr;
  const GioCalls* gio = nullptr;
};
Result<GioLibraries> gioLibraries();

}  // namespace lumoset::platform
