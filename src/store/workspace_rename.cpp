#include <cerrno>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/removal.h"
#include "store/conf.h"
#include "store/data_dir.h"
#include "store/names.h"

namespace lumoset {

Result<void, ErrorOf<RenameFailure>> renameWorkspace(std::string_view name, std::string_view newName) {
  const Result<std::string> dataDir = GetDataDir();
  if (!dataDir) return fail(RenameFailure::NotRenamed, dataDir.error());
  const std::optional<std::string> from = childPath(*dataDir, name);
  const std::optional<std::string> to = childPath(*dataDir, newName);
  if (!from) return fail(RenameFailure::NotRenamed, invalidWorkspaceName(name));
  if (!to) return fail(RenameFailure::NotRenamed, invalidWorkspaceName(newName));

  // The lock is the directory's own, so it still holds once the directory has its new name.
  const Result<platform::ChangeLock> locked = platform::lockForChange(platform::joinPath({*from, kWorkspaceFile}));
  if (!locked) return fail(RenameFailure::NotRenamed, locked.error());
  const Result<WorkspaceConf> read = readWorkspaceConf(name);
  if (Result<void> renamed = platform::renameNoReplace(*from, *to); !renamed) {
    const RenameFailure kind = renamed.error().err == EEXIST ? RenameFailure::Exists : RenameFailure::NotRenamed;
    return fail(kind, std::move(renamed).error());
  }
  if (!read) return {};
  WorkspaceConf conf = *read;
  conf.Workspace = std::string(newName);
  if (Result<void> written = writeWorkspaceFile(platform::joinPath({*to, kWorkspaceFile}), conf); !written) {
    static_cast<void>(platform::renameNoReplace(*to, *from));
    return fail(RenameFailure::RecordFailed, std::move(written).error());
  }
  return {};
}

}  // namespace lumoset
