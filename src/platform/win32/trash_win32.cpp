// The Recycle Bin through the shell's SHFileOperationW (FO_DELETE with FOF_ALLOWUNDO), which
// both Windows and Wine carry out; IFileOperation, the newer way, is not implemented by Wine 8
// (its flags, DeleteItem and PerformOperations answer E_NOTIMPL).
//
// Where the shell cannot recycle an item it deletes it for good without a word, since no
// question may be asked (FOF_NOCONFIRMATION). So the item goes to the shell only once it is
// known that the bin takes it: a fixed local volume (network shares, removable and optical
// drives, RAM disks and SUBST drives have no bin), a bin that answers SHQueryRecycleBinW, not
// set to delete at once (the policy NoRecycleFiles, the drive's NukeOnDelete) and large enough
// for the item (the drive's MaxCapacity). Anything else fails as unavailable with nothing
// touched.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/trash.h"
#include "platform/win32/support.h"

namespace lumoset::platform {

namespace {

Error trashError(int err, const std::string& path, const std::string& reason) {
  return Error{err, "trash", path, "trash " + path + ": " + reason};
}

// The path as the shell takes it: absolute, without the "\\?\" prefix (which the shell does
// not understand), shorter than MAX_PATH; nullopt when the shell cannot name the item. An
// element that ends in a dot or a blank would be read as another item's name.
std::optional<std::wstring> shellPath(const std::string& path) {
  std::string plain = path;
  if (plain.rfind("\\\\?\\UNC\\", 0) == 0) {
    plain = "\\\\" + plain.substr(8);
  } else if (plain.rfind("\\\\?\\", 0) == 0) {
    plain = plain.substr(4);
  }
  for (std::size_t start = 0; start < plain.size();) {
    std::size_t end = start;
    while (end < plain.size() && !isSeparator(plain[end])) ++end;
    const std::string_view element = std::string_view(plain).substr(start, end - start);
    if (element != "." && element != ".." && !element.empty() && (element.back() == '.' || element.back() == ' ')) {
      return std::nullopt;
    }
    start = end + 1;
  }
  const std::wstring wide = win32::widen(plain);
  wchar_t full[MAX_PATH];
  const DWORD size = ::GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr);
  if (size == 0 || size >= MAX_PATH) return std::nullopt;
  return std::wstring(full, size);
}

// A DWORD value of the registry; nullopt when it is not there.
std::optional<DWORD> registryNumber(HKEY root, const std::wstring& key, const wchar_t* name) {
  DWORD value = 0, size = sizeof value;
  if (::RegGetValueW(root, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

// The bytes of the files below an item (the item itself when it is a file); links and
// junctions are not followed, and what cannot be listed is not counted.
std::uint64_t treeSize(const std::wstring& item) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(item.c_str(), GetFileExInfoStandard, &data)) return 0;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return 0;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  WIN32_FIND_DATAW entry{};
  const HANDLE find =
      ::FindFirstFileExW((item + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return 0;
  std::uint64_t total = 0;
  do {
    const std::wstring_view name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    total += treeSize(item + L"\\" + entry.cFileName);
  } while (::FindNextFileW(find, &entry));
  ::FindClose(find);
  return total;
}

// Why the bin would not take the item at `full` (its plain absolute path), or nullopt when it
// would.
std::optional<std::string> binRefusal(const std::wstring& full, const std::string& path) {
  wchar_t root[MAX_PATH];
  if (!::GetVolumePathNameW(full.c_str(), root, MAX_PATH)) return "its drive cannot be found";
  if (::GetDriveTypeW(root) != DRIVE_FIXED) return "its drive has no Recycle Bin";
  SHQUERYRBINFO bin{};
  bin.cbSize = sizeof bin;
  if (FAILED(::SHQueryRecycleBinW(root, &bin))) return "its drive has no Recycle Bin";

  const std::wstring policies = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
  for (HKEY scope : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    if (registryNumber(scope, policies, L"NoRecycleFiles").value_or(0) != 0) {
      return "a policy deletes files at once instead of recycling them";
    }
  }
  // The bin's settings for the drive, kept under the volume's GUID. A drive that is no volume
  // of its own (a SUBST drive) has no bin: the shell would delete there for good.
  wchar_t volume[MAX_PATH];
  if (!::GetVolumeNameForVolumeMountPointW(root, volume, MAX_PATH)) return "its drive has no Recycle Bin";
  const std::wstring_view name = volume;
  const std::size_t open = name.find(L'{'), close = name.find(L'}');
  if (open == std::wstring_view::npos || close == std::wstring_view::npos || close < open) {
    return "its drive has no Recycle Bin";
  }
  const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\BitBucket\\Volume\\" +
                           std::wstring(name.substr(open, close - open + 1));
  if (registryNumber(HKEY_CURRENT_USER, key, L"NukeOnDelete").value_or(0) != 0) {
    return "the Recycle Bin of its drive deletes files at once";
  }
  if (const std::optional<DWORD> megabytes = registryNumber(HKEY_CURRENT_USER, key, L"MaxCapacity")) {
    if (treeSize(win32::filePath(path)) > static_cast<std::uint64_t>(*megabytes) * 1024 * 1024) {
      return "it is larger than the Recycle Bin of its drive";
    }
  }
  return std::nullopt;
}

// The shell's deletion into the bin, on a thread of its own: the shell wants a single-threaded
// apartment, and the caller's thread may have entered another one. Its result and whether
// anything was cancelled.
std::pair<int, bool> recycle(const std::wstring& full) {
  std::pair<int, bool> outcome{0, false};
  std::thread([&] {
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    std::wstring from = full;
    from.push_back(L'\0');  // a list of names that ends with an empty one
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    outcome.first = ::SHFileOperationW(&operation);
    outcome.second = operation.fAnyOperationsAborted != FALSE;
    if (SUCCEEDED(com)) ::CoUninitialize();
  }).join();
  return outcome;
}

// The shell's failures are its own numbers (DE_*) as often as Win32 codes, so only those that
// are unmistakable get an error number of their own.
int errnoOfShell(int result) {
  switch (result) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case 0x402: return ENOENT;  // an unknown error on a path that is not there
    case ERROR_ACCESS_DENIED:
    case 0x78: return EACCES;  // DE_ACCESSDENIEDSRC
    default: return EIO;
  }
}

}  // namespace

Result<void> moveToTrash(const std::string& path) {
  // What is not there (or is a pattern: the shell would take "*" and "?" as wildcards, which
  // no name holds) fails as a missing item, not as a missing bin.
  if (::GetFileAttributesW(win32::filePath(path).c_str()) == INVALID_FILE_ATTRIBUTES) {
    return fail(win32::stepError("trash", path, ::GetLastError()));
  }
  const std::optional<std::wstring> full = shellPath(path);
  if (!full) return fail(trashError(ENOTSUP, path, "the shell cannot name it for the Recycle Bin"));
  wchar_t root[MAX_PATH];
  if (::GetVolumePathNameW(full->c_str(), root, MAX_PATH) && (*full == root || *full + L"\\" == root)) {
    return fail(trashError(EINVAL, path, "a drive's root cannot go to the Recycle Bin"));
  }
  if (const std::optional<std::string> refusal = binRefusal(*full, path)) {
    return fail(trashError(ENOTSUP, path, *refusal));
  }

  const auto [result, aborted] = recycle(*full);
  if (result != 0) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%X", static_cast<unsigned>(result));
    return fail(trashError(errnoOfShell(result), path,
                           std::string("the shell could not move it to the Recycle Bin (error ") + code + ")"));
  }
  if (aborted || ::GetFileAttributesW(win32::filePath(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
    return fail(trashError(EIO, path, "the shell left it in place"));
  }
  return {};
}

bool trashUnavailable(const Error& error) { return error.op == "trash" && error.err == ENOTSUP; }

}  // namespace lumoset::platform
