// libarchive linked into the program (the Windows build's static library): the table of its
// calls as linked, which never fails.
#include "platform/libarchive/archive_calls.h"

namespace lumoset::platform {

Result<const ArchiveCalls*> archiveCalls() {
  static const ArchiveCalls linked = {LUMOSET_ARCHIVE_CALLS(LUMOSET_LINKED_CALL)};
  return &linked;
}

}  // namespace lumoset::platform
