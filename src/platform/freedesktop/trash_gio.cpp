// The trash through GIO, which keeps the freedesktop.org trash: the home
// trash for files on the home's file system, a .Trash-<uid> at the top of other mounts.
#include <gio/gio.h>

#include <cerrno>

#include "platform/trash.h"

namespace lumoset::platform {

Result<void> moveToTrash(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* gerror = nullptr;
  const gboolean moved = g_file_trash(file, nullptr, &gerror);
  g_object_unref(file);
  if (moved) return {};
  Error error;
  error.op = "trash";
  error.path = path;
  error.text = "trash " + path + ": " + (gerror ? gerror->message : "unknown error");
  if (gerror && gerror->domain == G_IO_ERROR) {
    switch (gerror->code) {
      case G_IO_ERROR_NOT_SUPPORTED: error.err = ENOTSUP; break;
      case G_IO_ERROR_NOT_FOUND: error.err = ENOENT; break;
      case G_IO_ERROR_PERMISSION_DENIED: error.err = EACCES; break;
      default: error.err = EIO; break;
    }
  } else {
    error.err = EIO;
  }
  if (gerror) g_error_free(gerror);
  return fail(std::move(error));
}

bool trashUnavailable(const Error& error) { return error.op == "trash" && error.err == ENOTSUP; }

}  // namespace lumoset::platform
