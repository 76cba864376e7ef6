// The facts of a tree on Windows: the walk of win32/tree_walk_win32.h, which never follows a
// reparse point, each directory and file's size and last write time as its handle tells them.
#include <windows.h>

#include "platform/tree_facts.h"
#include "platform/win32/tree_walk_win32.h"

namespace lumoset::platform {

Result<std::vector<TreeFact>> treeFacts(const std::string& dir, const std::function<bool(std::string_view)>& leftOut) {
  std::vector<TreeFact> out;
  const ArchiveResult walked =
      win32::walkTree(dir, leftOut, false, [&out](const win32::WalkItem& item) -> ArchiveResult {
        if (item.kind == win32::WalkKind::Link) return {};
        if (item.kind == win32::WalkKind::Directory) {
          out.push_back({item.relative, true, 0, 0});
          return {};
        }
        const auto [seconds, nanoseconds] = win32::unixTime(item.info.ftLastWriteTime);
        const std::uint64_t size = (static_cast<std::uint64_t>(item.info.nFileSizeHigh) << 32) | item.info.nFileSizeLow;
        out.push_back({item.relative, false, size, seconds * 1'000'000'000 + nanoseconds});
        return {};
      });
  if (!walked) return fail(walked.error().error);
  return out;
}

}  // namespace lumoset::platform
