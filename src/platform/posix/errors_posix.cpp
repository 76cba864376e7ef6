// The text of an error number on POSIX systems: strerror_r, in whichever form the C library
// declares it.
#include <cerrno>
#include <cstring>

#include "platform/errors.h"

namespace lumoset::platform {
namespace {

// strerror_r comes in two forms, and the C library declares one of them. The GNU form answers
// the text, which may be a constant of the library's rather than the buffer.
[[maybe_unused]] std::string textOf(const char* text, const char*, int) { return text; }
// The XSI form answers 0 with the text in the buffer, or an error number (-1 and errno in old
// C libraries) for a number it does not know.
[[maybe_unused]] std::string textOf(int failed, const char* buffer, int err) {
  if (failed == 0) return buffer;
  return "Unknown error " + std::to_string(err);
}

}  // namespace

// Through strerror_r, never strerror, whose text may sit in one buffer for every thread.
std::string errorText(int err) {
  char buffer[256] = {};
  return textOf(::strerror_r(err, buffer, sizeof buffer), buffer, err);
}

}  // namespace lumoset::platform
