// Entries made, removed or renamed in watched directories, on Windows: each directory is open
// for listing, and one overlapped ReadDirectoryChangesW is kept pending on it with a buffer of
// its own. Every directory is tied to one I/O completion port of the set, which queues each read
// as it completes; take() empties the queue without waiting, hands on what the reads brought and
// starts them again. Nothing runs while nothing changes: no thread, no listing. Between two
// reads the system keeps the directory's changes for the next one.
//
// The port matters for another reason too: a read on a handle tied to no port is cancelled when
// the thread that started it ends, and the program's tasks run on threads that come and go.
//
// Windows tells a watched directory removed by failing its read (the directory is pending
// deletion, and no read can be started on it any more); a directory moved away is not told:
// its handle follows it, and its watch goes on where it now is.
#include <windows.h>

#include <cstddef>
#include <map>
#include <memory>
#include <utility>

#include "platform/change_watch.h"
#include "platform/errors.h"
#include "platform/win32/support.h"

namespace lumoset::platform {
namespace {

// Room for about a hundred changes between two takes; past that a read tells an overflow.
constexpr DWORD kBufferSize = 8 * 1024;

// Entries made, removed or renamed; writes inside files are not asked for: they are what a
// running browser does all the time.
constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;

// Completed reads are taken from the port this many at a time, and at most so many times in
// one take(), so that directories that never stop changing cannot keep it from returning.
constexpr ULONG kBatch = 64;
constexpr int kBatchesPerTake = 16;

struct Watched {
  HANDLE dir = INVALID_HANDLE_VALUE;
  OVERLAPPED pending{};
  alignas(DWORD) unsigned char buffer[kBufferSize];

  Watched() = default;
  Watched(const Watched&) = delete;
  Watched& operator=(const Watched&) = delete;
  // A read still pending writes into this record when it ends: it is cancelled and awaited
  // before the record goes.
  ~Watched() {
    if (!HasOverlappedIoCompleted(&pending)) {
      ::CancelIoEx(dir, &pending);
      DWORD ignored = 0;
      ::GetOverlappedResult(dir, &pending, &ignored, TRUE);
    }
    ::CloseHandle(dir);
  }

  // Starts the next read; false with the Win32 error code when it cannot be started (and
  // then nothing is pending).
  bool read(DWORD& code) {
    pending = OVERLAPPED{};
    if (::ReadDirectoryChangesW(dir, buffer, kBufferSize, FALSE, kFilter, nullptr, &pending, nullptr)) return true;
    code = ::GetLastError();
    pending = OVERLAPPED{};
    return false;
  }
};

struct Watches {
  HANDLE port = nullptr;
  std::map<int, std::unique_ptr<Watched>> byNumber;
  int next = 1;

  explicit Watches(HANDLE completions) : port(completions) {}
  Watches(const Watches&) = delete;
  Watches& operator=(const Watches&) = delete;
  // The directories first: their cancelled reads are queued to the port before it goes.
  ~Watches() {
    byNumber.clear();
    ::CloseHandle(port);
  }
};

Watches* watchesOf(std::intptr_t handle) { return handle == -1 ? nullptr : reinterpret_cast<Watches*>(handle); }

void release(std::intptr_t handle) { delete watchesOf(handle); }

bool isLink(const FILE_ATTRIBUTE_TAG_INFO& info) {
  return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (info.ReparseTag == IO_REPARSE_TAG_SYMLINK || info.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

// The records of a completed read, in the order they happened.
void collect(int watch, const unsigned char* buffer, DWORD size, DirectoryChanges& out) {
  constexpr DWORD kHead = offsetof(FILE_NOTIFY_INFORMATION, FileName);
  for (DWORD at = 0; at + kHead <= size;) {
    const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + at);
    if (at + kHead + record->FileNameLength > size) break;
    const std::wstring_view name(record->FileName, record->FileNameLength / sizeof(WCHAR));
    out.changes.push_back({watch, win32::narrow(name)});
    if (record->NextEntryOffset == 0) break;
    at += record->NextEntryOffset;
  }
}

}  // namespace

Result<ChangeWatch> ChangeWatch::open() {
  const HANDLE port = ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  if (port == nullptr) return fail(win32::stepError("CreateIoCompletionPort", "", ::GetLastError()));
  return ChangeWatch(reinterpret_cast<std::intptr_t>(new Watches(port)));
}

ChangeWatch::ChangeWatch(ChangeWatch&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

ChangeWatch& ChangeWatch::operator=(ChangeWatch&& other) noexcept {
  if (this != &other) {
    release(handle_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

ChangeWatch::~ChangeWatch() { release(handle_); }

Result<int> ChangeWatch::add(const std::string& dir) {
  Watches* watches = watchesOf(handle_);
  if (watches == nullptr) return fail(stepError("ReadDirectoryChangesW", dir, EBADF));
  // Shared every way, so that the directory and its entries can still be renamed and removed;
  // a link is opened itself, not followed.
  const HANDLE handle =
      ::CreateFileW(win32::filePath(dir).c_str(), FILE_LIST_DIRECTORY,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(win32::stepError("open", dir, ::GetLastError()));
  auto watched = std::make_unique<Watched>();
  watched->dir = handle;
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) {
    return fail(win32::stepError("stat", dir, ::GetLastError()));
  }
  // Only a directory is watched, and a link to one is not followed.
  if ((info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || isLink(info)) {
    return fail(stepError("ReadDirectoryChangesW", dir, ENOTDIR));
  }
  // Each completed read comes out of the port with the watch's number.
  const int number = watches->next++;
  if (::CreateIoCompletionPort(handle, watches->port, static_cast<ULONG_PTR>(number), 0) == nullptr) {
    return fail(win32::stepError("CreateIoCompletionPort", dir, ::GetLastError()));
  }
  DWORD code = ERROR_SUCCESS;
  if (!watched->read(code)) return fail(win32::stepError("ReadDirectoryChangesW", dir, code));
  watches->byNumber.emplace(number, std::move(watched));
  return number;
}

void ChangeWatch::remove(int watch) {
  if (Watches* watches = watchesOf(handle_)) watches->byNumber.erase(watch);
}

// The reads in the order they completed, each directory's changes in the order they happened.
DirectoryChanges ChangeWatch::take() {
  DirectoryChanges out;
  Watches* watches = watchesOf(handle_);
  if (watches == nullptr) return out;
  OVERLAPPED_ENTRY completed[kBatch];
  for (int batch = 0; batch < kBatchesPerTake; ++batch) {
    ULONG count = 0;
    if (!::GetQueuedCompletionStatusEx(watches->port, completed, kBatch, &count, 0, FALSE)) break;  // none
    for (ULONG i = 0; i < count; ++i) {
      const auto found = watches->byNumber.find(static_cast<int>(completed[i].lpCompletionKey));
      // The cancelled read of a watch removed since.
      if (found == watches->byNumber.end() || completed[i].lpOverlapped != &found->second->pending) continue;
      Watched& watched = *found->second;
      DWORD got = 0;
      DWORD code = ERROR_SUCCESS;
      if (!::GetOverlappedResult(watched.dir, &watched.pending, &got, FALSE)) code = ::GetLastError();
      bool ended = false;
      if (code == ERROR_SUCCESS && got > 0) {
        collect(found->first, watched.buffer, got, out);
      } else if (code == ERROR_SUCCESS || code == ERROR_NOTIFY_ENUM_DIR || code == ERROR_OPERATION_ABORTED) {
        // The system had more changes than the buffer holds and kept none of them, or the read
        // was cancelled from outside: what happened meanwhile is not known.
        out.overflow = true;
      } else {
        ended = true;  // the directory is gone (pending deletion) or no longer readable
      }
      if (!ended && !watched.read(code)) ended = true;
      if (ended) {
        out.changes.push_back({found->first, std::string()});
        watches->byNumber.erase(found);
      }
    }
    if (count < kBatch) break;
  }
  return out;
}

}  // namespace lumoset::platform
