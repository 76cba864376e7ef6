#pragma once
// The loops every system's tree archive (platform/tree_archive.h) runs around its own file
// calls: a file's bytes put into the archive after its head, and the entries of an archive
// unpacked one after the other, each with the progress it makes. Internal to the platform
// library, beside the format of platform/libarchive/tree_archive_entries.h.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/result.h"
#include "platform/libarchive/tree_archive_entries.h"
#include "platform/tree_archive.h"

namespace lumoset::platform::tree_entries {

// How much of a file is read, or of an entry unpacked, at a time.
inline constexpr std::size_t kChunk = 1 << 16;

// One read of the file being archived: up to size bytes into buffer, how many came (0 where the
// file ends), or the failure of the read.
using FileRead = std::function<Result<std::size_t, ErrorOf<ArchiveFailure>>(char* buffer, std::size_t size)>;

// Puts the file's size bytes into the archive after its head, read with `read` a part at a time
// into buffer; each part is counted in done.bytesDone and told to progress (Cancelled when it
// answers false). A file that ends before size (it became shorter since its head was written)
// is made up with zeros, as tar must: the answer is then true.
Result<bool, ErrorOf<ArchiveFailure>> writeFileBytes(ArchiveOut& out, std::uint64_t size, std::vector<char>& buffer,
                                                     const FileRead& read, ArchiveProgress& done,
                                                     const ArchiveProgressFn& progress);

// Makes one checked entry below the unpacking's temporary directory, its bytes read from the
// archive through buffer (readData).
using EntryWrite = std::function<ArchiveResult(const CheckedEntry& entry, std::vector<char>& buffer)>;

// Unpacks the entries after the first: each read and checked by nextEntry with the rules and
// limits of budget, then made by `write`. done counts the entries and the archive's bytes read,
// told to progress after each entry and once more at the end, where the totals are those done
// (Cancelled whenever progress answers false).
ArchiveResult unpackEntries(ArchiveIn& in, NameRules rules, EntryBudget budget, ArchiveProgress& done,
                            const ArchiveProgressFn& progress, const EntryWrite& write);

}  // namespace lumoset::platform::tree_entries
