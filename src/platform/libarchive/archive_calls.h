#pragma once
// The calls of libarchive that the tree archive makes (libarchive/tree_archive_entries.h and
// each system's tree archive), as one table. Where libarchive is a shared library of the
// system (Linux) it is loaded at the first archive written or read (platform/library_calls.h),
// so that a program that handles no archive never loads it nor what it stands on (libxml2 and
// ICU, the compressors, ACLs); where the program is linked to it (the Windows build's static
// libarchive) the table holds the linked calls. Internal to the platform library.
#include <archive.h>
#include <archive_entry.h>

#include "base/result.h"
#include "platform/library_calls.h"

#define LUMOSET_ARCHIVE_CALLS(X)             \
  X(archive_errno)                           \
  X(archive_error_string)                    \
  X(archive_set_error)                       \
  X(archive_filter_bytes)                    \
  X(archive_entry_new)                       \
  X(archive_entry_free)                      \
  X(archive_entry_copy_pathname)             \
  X(archive_entry_pathname)                  \
  X(archive_entry_hardlink)                  \
  X(archive_entry_filetype)                  \
  X(archive_entry_size)                      \
  X(archive_entry_set_filetype)              \
  X(archive_entry_set_perm)                  \
  X(archive_entry_set_size)                  \
  X(archive_entry_set_mtime)                 \
  X(archive_write_new)                       \
  X(archive_write_free)                      \
  X(archive_write_set_format_pax_restricted) \
  X(archive_write_set_format_option)         \
  X(archive_write_add_filter_zstd)           \
  X(archive_write_set_filter_option)         \
  X(archive_write_set_bytes_per_block)       \
  X(archive_write_set_bytes_in_last_block)   \
  X(archive_write_open2)                     \
  X(archive_write_header)                    \
  X(archive_write_data)                      \
  X(archive_write_close)                     \
  X(archive_read_new)                        \
  X(archive_read_free)                       \
  X(archive_read_support_filter_zstd)        \
  X(archive_read_support_format_tar)         \
  X(archive_read_open_filename)              \
  X(archive_read_next_header)                \
  X(archive_read_data)

namespace lumoset::platform {

struct ArchiveCalls {
  LUMOSET_ARCHIVE_CALLS(LUMOSET_CALL_POINTER)
};

// libarchive's calls; the Error names the library or the call that could not be loaded.
Result<const ArchiveCalls*> archiveCalls();

}  // namespace lumoset::platform
