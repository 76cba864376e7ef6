// The loops of the tree archive that are the same on every system
// (platform/libarchive/tree_archive_copying.h).
#include "platform/libarchive/tree_archive_copying.h"

#include <algorithm>
#include <utility>

namespace lumoset::platform::tree_entries {

Result<bool, ErrorOf<ArchiveFailure>> writeFileBytes(ArchiveOut& out, std::uint64_t size, std::vector<char>& buffer,
                                                     const FileRead& read, ArchiveProgress& done,
                                                     const ArchiveProgressFn& progress) {
  for (std::uint64_t left = size; left > 0;) {
    Result<std::size_t, ErrorOf<ArchiveFailure>> got =
        read(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left)));
    if (!got) return fail(std::move(got).error());
    if (*got == 0) {
      // Shorter than when it was opened: the rest is written as zeros, as tar must.
      if (ArchiveResult written = writeZeros(out, left); !written) return fail(std::move(written).error());
      return true;
    }
    if (ArchiveResult written = writeData(out, buffer.data(), *got); !written) return fail(std::move(written).error());
    left -= *got;
    done.bytesDone += *got;
    if (progress && !progress(done)) return cancelled();
  }
  return false;
}

ArchiveResult unpackEntries(ArchiveIn& in, NameRules rules, EntryBudget budget, ArchiveProgress& done,
                            const ArchiveProgressFn& progress, const EntryWrite& write) {
  std::vector<char> buffer(kChunk);
  for (;;) {
    auto next = nextEntry(in, rules, budget);
    if (!next) return fail(std::move(next).error());
    if (!*next) break;
    if (ArchiveResult written = write(**next, buffer); !written) return written;
    ++done.filesDone;
    done.bytesDone = bytesRead(in);
    if (progress && !progress(done)) return cancelled();
  }
  // Everything read and written: the end is told once more, whatever the last step told.
  done.filesTotal = done.filesDone;
  done.bytesDone = done.bytesTotal;
  if (progress && !progress(done)) return cancelled();
  return {};
}

}  // namespace lumoset::platform::tree_entries
