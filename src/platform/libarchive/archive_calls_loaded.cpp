// libarchive opened by its soname, as the build found it (LUMOSET_ARCHIVE_LIBRARY), at the
// first archive written or read.
#include "platform/libarchive/archive_calls.h"

namespace lumoset::platform {

Result<const ArchiveCalls*> archiveCalls() {
  static const Result<ArchiveCalls> bound = library::bind<ArchiveCalls>(
      LUMOSET_ARCHIVE_LIBRARY,
      [](library::Binder& binder, ArchiveCalls& calls) { LUMOSET_ARCHIVE_CALLS(LUMOSET_BIND_CALL) });
  if (!bound) return fail(bound.error());
  return &*bound;
}

}  // namespace lumoset::platform
