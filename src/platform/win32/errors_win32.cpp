// Error numbers on Windows. The platform's Win32 calls report the C run time's error number
// for their Win32 code (win32/support.h), so the numbers the rest of the program compares are
// the same as on POSIX systems; the text of a Win32 failure is the system's own.
#include <cerrno>
#include <cstring>

#include "platform/errors.h"

namespace lumoset::platform {

// Through strerror_s, which fills the caller's buffer: the C run time's strerror may keep its
// text in one buffer for every thread.
std::string errorText(int err) {
  char buffer[256] = {};
  if (::strerror_s(buffer, sizeof buffer, err) != 0) return "Unknown error";
  return buffer;
}

}  // namespace lumoset::platform
