#include "service/deletion.h"

#include "platform/removal.h"
#include "platform/trash.h"
#include "service/answers.h"

namespace lumoset {

std::optional<Failure> removeDirectory(Context ctx, const RemovalOf& removal) {
  if (removal.how == Removal::ToTrash) {
    LogInfo(ctx, removal.words.trashing + removal.name);
    const Result<void> trashed = platform::moveToTrash(removal.dir);
    if (trashed) return std::nullopt;
    return cannotDo(ctx, platform::trashUnavailable(trashed.error()) ? Fault::NoTrash : removal.words.failed,
                    trashed.error());
  }
  LogInfo(ctx, removal.words.purging + removal.name);
  const Result<void> removed = platform::removeTree(removal.dir);
  if (removed) return std::nullopt;
  // What was left is named in the message: the user has to see it to clear it up.
  return cannotDo(ctx, removal.words.failed, removed.error(), Reason::InMessage);
}

void logRemoved(Context ctx, const RemovalOf& removal) {
  LogInfo(ctx, (removal.how == Removal::ToTrash ? removal.words.trashed : removal.words.purged) + removal.name);
}

}  // namespace lumoset
