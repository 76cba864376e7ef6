// The libraries that the platform loads at their first use, linked as a program would link
// them: every call of their lists (curl/curl_calls.h, expat/expat_calls.h,
// libarchive/archive_calls.h, freedesktop/glib_calls.h, freedesktop/secret_calls.h) taken by
// its address, so that the program needs each library and each call, with the symbol versions
// the platform's own calls need. Never installed: dpkg-shlibdeps computes from it the Debian
// package's dependencies on those libraries (cmake/packaging.cmake). Run, it prints how many
// calls it holds.
#include <cstdio>

#include "platform/curl/curl_calls.h"
#include "platform/expat/expat_calls.h"
#include "platform/freedesktop/glib_calls.h"
#include "platform/freedesktop/secret_calls.h"
#include "platform/libarchive/archive_calls.h"

#define LUMOSET_CALL_ADDRESS(name) reinterpret_cast<const void*>(&::name),

int main() {
  const void* const calls[] = {LUMOSET_CURL_CALLS(LUMOSET_CALL_ADDRESS) LUMOSET_EXPAT_CALLS(LUMOSET_CALL_ADDRESS)
                                   LUMOSET_ARCHIVE_CALLS(LUMOSET_CALL_ADDRESS) LUMOSET_GLIB_CALLS(LUMOSET_CALL_ADDRESS)
                                       LUMOSET_GOBJECT_CALLS(LUMOSET_CALL_ADDRESS)
                                           LUMOSET_GIO_CALLS(LUMOSET_CALL_ADDRESS)
                                               LUMOSET_SECRET_CALLS(LUMOSET_CALL_ADDRESS)};
  std::size_t bound = 0;
  for (const void* call : calls) bound += call != nullptr ? 1 : 0;
  std::printf("%zu calls\n", bound);
  return bound == sizeof calls / sizeof calls[0] ? 0 : 1;
}
