#pragma once
// What the operations that move profiles share: the progress they tell the page as they go
// (kTransferProgressEvent), cancelled by CancelInstances, and the answer of a failed or
// cancelled copy.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/tree_archive.h"
#include "service/dto.h"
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
platform::ArchiveProgressFn progressSender(Session& home, std::string action, TransferStep step = {},
                                           std::string name = {});

// Writes the stopped instance's archive to path (its profile without caches, crash reports and
// locks, after a manifest with its browser type, version and own settings), whole or not at
// all; the answer of ExportInstance.
struct InstanceTarget;
Dto exportInstanceArchive(Session& home, const InstanceTarget& target, const std::string& path,
                          const std::string& action);

// An archive unpacks to at most this many entries. Debian's chromium and firefox-esr, started
// headless on a few pages for a minute, made profiles of 294 and 175 files; a profile used for
// years with extensions holds some thousands. A limit three hundred times the first keeps every
// real profile and stops an archive of a few hundred kilobytes that would make a million empty
// files (the disk's inodes and the unpacking's time) at its first entry past it.
inline constexpr std::uint64_t kMaxArchiveEntries = 100000;

// The answer of a copy or archive that failed: kCancelled, an entry refused (named, with the
// reason), too large or of too many entries, not an archive of ours; else msg, with the
// error's text, logged.
Dto transferFailure(Context ctx, const char* msg, const ErrorOf<platform::ArchiveFailure>& failed);

// The answer of a copy or an export that was made: its data null, or linksLeftOutText where it
// left links out.
Dto transferDone(const platform::TreeLeftOut& leftOut);

}  // namespace lumoset
