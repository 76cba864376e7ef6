// Error numbers on Windows. The platform's Win32 calls report the C run time's error number
// for their Win32 code (win32/support.h), so the numbers the rest of the program compares are
// the same as on POSIX systems; the text of a Win32 failure is the system's own.
#include <cerrno>
#include <system_error>

#include "platform/errors.h"

namespace lumoset::platform {

std::string errorText(int err) { return std::generic_category().message(err); }

Error stepError(std::string_view op, std::string path, int err) {
  Error error;
  error.err = err;
  error.op = op;
  error.text = error.op + " " + path + ": " + errorText(err);
  error.path = std::move(path);
  return error;
}

bool isNotFound(int err) { return err == ENOENT; }

}  // namespace lumoset::platform
