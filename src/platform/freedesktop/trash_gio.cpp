// The trash through GIO, which keeps the freedesktop.org trash: the home
// trash for files on the home's file system, a .Trash-<uid> at the top of other mounts. GIO is
// loaded at the first move to the trash (freedesktop/glib_calls.h); where it cannot be, the
// move fails (EIO, not the absence of a trash) with the loader's text.
#include <gio/gio.h>

#include <cerrno>

#include "platform/freedesktop/glib_calls.h"
#include "platform/trash.h"

namespace lumoset::platform {

Result<void> moveToTrash(const std::string& path) {
  Error error;
  error.op = "trash";
  error.path = path;
  const Result<GioLibraries> libraries = gioLibraries();
  if (!libraries) {
    error.err = EIO;
    error.text = "trash " + path + ": " + libraries.error().text;
    return fail(std::move(error));
  }
  const GLibCalls& glib = *libraries->glib;
  const GioCalls& gio = *libraries->gio;
  GFile* file = gio.g_file_new_for_path(path.c_str());
  GError* gerror = nullptr;
  const gboolean moved = gio.g_file_trash(file, nullptr, &gerror);
  libraries->gobject->g_object_unref(file);
  if (moved) return {};
  error.text = "trash " + path + ": " + (gerror ? gerror->message : "unknown error");
  if (gerror && gerror->domain == gio.g_io_error_quark()) {
    switch (gerror->code) {
      case G_IO_ERROR_NOT_SUPPORTED: error.err = ENOTSUP; break;
      case G_IO_ERROR_NOT_FOUND: error.err = ENOENT; break;
      case G_IO_ERROR_PERMISSION_DENIED: error.err = EACCES; break;
      default: error.err = EIO; break;
    }
  } else {
    error.err = EIO;
  }
  if (gerror) glib.g_error_free(gerror);
  return fail(std::move(error));
}

bool trashUnavailable(const Error& error) { return error.op == "trash" && error.err == ENOTSUP; }

}  // namespace lumoset::platform
