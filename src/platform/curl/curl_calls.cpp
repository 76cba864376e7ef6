// libcurl opened by its soname, as the build found it (LUMOSET_CURL_LIBRARY), at the first
// exchange.
#include "platform/curl/curl_calls.h"

namespace lumoset::platform {

Result<const CurlCalls*> curlCalls() {
  static const Result<CurlCalls> bound = library::bind<CurlCalls>(
      LUMOSET_CURL_LIBRARY, [](library::Binder& binder, CurlCalls& calls) { LUMOSET_CURL_CALLS(LUMOSET_BIND_CALL) });
  if (!bound) return fail(bound.error());
  return &*bound;
}

}  // namespace lumoset::platform
