// Copies of a tree on Windows: the source read through the walk that never follows a reparse
// point (win32/tree_walk_win32.h); every directory of the copy made and held as itself while the
// copy is inside it, every file made new (CREATE_NEW), so nothing is written through a link;
// links and junctions are counted and left out.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/libarchive/tree_archive_entries.h"
#include "platform/tree_copy.h"
#include "platform/win32/support.h"
#include "platform/win32/tree_walk_win32.h"

namespace lumoset::platform {
namespace {

using tree_entries::cancelled;
using win32::Handle;
using win32::WalkItem;
using win32::WalkKind;

constexpr std::size_t kChunk = 1 << 20;

Failed<ErrorOf<ArchiveFailure>> ioFailure(const char* op, const std::string& path, DWORD code) {
  return fail(ArchiveFailure::Io, win32::stepError(op, path, code));
}

std::uint64_t sizeOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

// The last element of a long path, as the system has it.
std::wstring_view lastElement(const std::wstring& path) {
  return std::wstring_view(path).substr(path.find_last_of(L'\\') + 1);
}

struct Copy {
  const std::string& source;
  const ArchiveProgressFn& progress;
  ArchiveProgress done;
  TreeLeftOut passed;
  // The directories of the copy the walk is inside, the copy's top first, each held open.
  std::vector<Handle> held;
  std::vector<std::wstring> heldPath;
  std::vector<char> buffer = std::vector<char>(kChunk);

  bool tell() { return !progress || progress(done); }

  ArchiveResult file(const WalkItem& item, const std::wstring& path) {
    const std::string shown = win32::shownPath(source, item.relative);
    const Handle out(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!out.valid()) return ioFailure("open", item.relative, ::GetLastError());
    for (;;) {
      DWORD got = 0;
      if (!::ReadFile(item.handle, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
        return ioFailure("read", shown, ::GetLastError());
      }
      if (got == 0) break;
      for (DWORD written = 0; written < got;) {
        DWORD put = 0;
        if (!::WriteFile(out.h, buffer.data() + written, got - written, &put, nullptr)) {
          return ioFailure("write", item.relative, ::GetLastError());
        }
        written += put;
      }
      done.bytesDone += got;
      if (!tell()) return cancelled();
    }
    (void)::SetFileTime(out.h, nullptr, &item.info.ftLastAccessTime, &item.info.ftLastWriteTime);
    ++done.filesDone;
    if (!tell()) return cancelled();
    return {};
  }

  ArchiveResult visit(const WalkItem& item) {
    // The walk has left the directories deeper than this item's.
    held.resize(static_cast<std::size_t>(item.depth) + 1);
    heldPath.resize(static_cast<std::size_t>(item.depth) + 1);
    const std::wstring path = win32::childOf(heldPath.back(), lastElement(item.path));
    if (item.kind == WalkKind::Directory) {
      if (!::CreateDirectoryW(path.c_str(), nullptr)) return ioFailure("mkdir", item.relative, ::GetLastError());
      DWORD error = ERROR_SUCCESS;
      held.push_back(win32::openOwnDirectory(path, error));
      if (!held.back().valid()) return ioFailure("open", item.relative, error);
      heldPath.push_back(path);
      return {};
    }
    if (item.kind == WalkKind::File) return file(item, path);
    ++passed.links;
    return {};
  }
};

}  // namespace

Result<TreeSize> measureTree(const std::string& dir, const std::function<bool(std::string_view)>& leftOut) {
  TreeSize size;
  const ArchiveResult walked = win32::walkTree(dir, leftOut, true, [&size](const WalkItem& item) -> ArchiveResult {
    if (item.kind == WalkKind::File) {
      size.bytes += sizeOf(item.info);
      ++size.files;
    }
    return {};
  });
  if (!walked) return fail(walked.error().error);
  return size;
}

TreeResult copyTree(const std::string& source, const std::string& target,
                    const std::function<bool(std::string_view)>& leftOut, const ArchiveProgressFn& progress) {
  const Result<TreeSize> size = measureTree(source, leftOut);
  if (!size) return fail(ArchiveFailure::Io, size.error());
  Copy copy{source, progress, {}, {}, {}, {}};
  copy.done.bytesTotal = size->bytes;
  copy.done.filesTotal = size->files;
  if (!copy.tell()) return cancelled();
  const std::wstring top = win32::longPath(target);
  if (!::CreateDirectoryW(top.c_str(), nullptr)) return ioFailure("mkdir", target, ::GetLastError());
  DWORD error = ERROR_SUCCESS;
  copy.held.push_back(win32::openOwnDirectory(top, error));
  if (!copy.held.back().valid()) return ioFailure("open", target, error);
  copy.heldPath.push_back(top);
  if (ArchiveResult copied =
          win32::walkTree(source, leftOut, false, [&copy](const WalkItem& item) { return copy.visit(item); });
      !copied) {
    return fail(std::move(copied).error());
  }
  // What changed while it was copied: the end is told as everything done.
  copy.done.bytesTotal = std::max(copy.done.bytesTotal, copy.done.bytesDone);
  copy.done.filesTotal = copy.done.filesDone;
  if (!copy.tell()) return cancelled();
  return copy.passed;
}

}  // namespace lumoset::platform
