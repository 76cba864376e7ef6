// expat opened by its soname, as the build found it (LUMOSET_EXPAT_LIBRARY), at the first
// document read.
#include "platform/expat/expat_calls.h"

namespace lumoset::platform {

Result<const ExpatCalls*> expatCalls() {
  static const Result<ExpatCalls> bound = library::bind<ExpatCalls>(
      LUMOSET_EXPAT_LIBRARY, [](library::Binder& binder, ExpatCalls& calls) { LUMOSET_EXPAT_CALLS(LUMOSET_BIND_CALL) });
  if (!bound) return fail(bound.error());
  return &*bound;
}

}  // namespace lumoset::platform
