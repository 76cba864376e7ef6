#pragma once
// What the operations that move profiles share: the progress they tell the page as they go
// (kTransferProgressEvent), cancelled by CancelInstances; how far an archive may unpack; what
// a copy left out; and the failure of a copy or an archive that failed or was cancelled.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/tree_archive.h"
#include "service/dto.h"
#include "service/failure.h"
#include "service/shell_context.h"

namespace lumoset {

// The event that tells the page how far an export, import or copy has come:
// {"action":"export"|"import"|"duplicate","bytesDone","bytesTotal","filesDone","filesTotal"}.
inline constexpr std::string_view kTransferProgressEvent = "ProfileProgress";

struct Session;

// One of the steps of a piece of work, each over the same bytes (a copy is an export and an
// import of what it exported): the progress told is of the whole.
struct TransferStep {
  std::uint64_t index = 0;
  std::uint64_t count = 1;
};

// Tells the page how far the work has come ({"action","bytesDone","bytesTotal","filesDone",
// "filesTotal"}, and "name", the instance's, where one is given), no more often than every
// 100 ms and once at the end; answers false once the work was cancelled (CancelInstances)
// after this was made.
platform::ArchiveProgressFn progressSender(const Session& session, std::string action, TransferStep step = {},
                                           std::string name = {});

// An archive unpacks to at most this many entries. Debian's chromium and firefox-esr, started
// headless on a few pages for a minute, made profiles of 294 and 175 files; a profile used for
// years with extensions holds some thousands. A limit three hundred times the first keeps every
// real profile and stops an archive of a few hundred kilobytes that would make a million empty
// files (the disk's inodes and the unpacking's time) at its first entry past it.
inline constexpr std::uint64_t kMaxArchiveEntries = 100000;

// How many bytes the archive at path unpacks to at most: 20 GiB, and no more than 100 times its
// own size (20 GiB where its size cannot be read).
std::uint64_t unpackLimit(const std::string& path);

// What an export, a copy or an import from a browser left out of the profile: the symbolic
// links below it, none of which a profile carries. As the answer's data it is null, or
// linksLeftOutText where it left links out.
struct LinksLeftOut {
  std::uint64_t links = 0;

  operator Value() const;  // NOLINT: implicit, the answer's data
};

// The failure of a copy or archive that failed: Cancelled, ArchiveEntryRefused (the entry named,
// with the reason), ArchiveTooLarge (the entry past the limit named), ArchiveTooMany,
// NotAnArchive (none of ours); else `kind`, with the error's text, logged.
Failure transferFailed(Context ctx, Fault kind, const ErrorOf<platform::ArchiveFailure>& failed);

}  // namespace lumoset
