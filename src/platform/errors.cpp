// What every system shares of its errors: a failed step's record and the not-found number.
// The text of an error number is each system's own (posix/, win32/).
#include "platform/errors.h"

#include <cerrno>
#include <utility>

namespace lumoset::platform {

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
