// The data home on Windows: the user's known folders (Local AppData, the roaming AppData, the
// Start menu's Programs, the profile), with the environment's variables where the system knows none;
// each directory made with CreateDirectoryW (the order they are made in is every system's:
// platform/data_home_directories.cpp), and entered with SetCurrentDirectoryW.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cerrno>

#include "platform/data_home.h"
#include "platform/data_home_steps.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/win32/support.h"

namespace lumoset::platform {

namespace {

// A known folder of the user, cleaned; "" when the system knows none. Not checked for being
// there, as the base directory rules of POSIX systems are not either.
std::string knownFolder(REFKNOWNFOLDERID id) {
  PWSTR found = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &found);
  std::string path = SUCCEEDED(result) && found != nullptr ? win32::narrow(found) : std::string();
  ::CoTaskMemFree(found);
  return path.empty() ? path : cleanPath(path);
}

// An environment variable's value when it is an absolute path, cleaned; else "".
std::string absoluteVariable(const wchar_t* name) {
  std::wstring value(::GetEnvironmentVariableW(name, nullptr, 0), L'\0');
  if (value.empty()) return {};
  value.resize(::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
  const std::string text = win32::narrow(value);
  return isAbsolute(text) ? cleanPath(text) : std::string();
}

// The known folder, else `variable` followed by `below`. A failure keeps the op of the POSIX
// build's failed look-up of the user ("getpwuid"), which is what its callers know.
Result<std::string> userFolder(REFKNOWNFOLDERID id, const wchar_t* variable, std::string_view below,
                               const char* missingText) {
  if (std::string path = knownFolder(id); !path.empty()) return path;
  if (std::string base = absoluteVariable(variable); !base.empty()) {
    return below.empty() ? base : joinPath({base, below});
  }
  return fail(Error{0, "getpwuid", "", missingText});
}

}  // namespace

namespace home {

// Where the volume ends in front of a path: "C:", "\\server\share", "\\?\C:",
// "\\?\UNC\server\share", "\\?\Volume{...}"; 0 for a path with none.
std::size_t volumeEnd(std::string_view path) {
  const auto nextSeparator = [&](std::size_t from) {
    while (from < path.size() && !isSeparator(path[from])) ++from;
    return from;
  };
  if (path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) && (path[2] == '?' || path[2] == '.') &&
      isSeparator(path[3])) {
    const std::string_view rest = path.substr(4);
    if (rest.size() >= 4 && (rest.substr(0, 3) == "UNC" || rest.substr(0, 3) == "unc") && isSeparator(rest[3])) {
      return nextSeparator(nextSeparator(8) + 1);
    }
    return nextSeparator(4);
  }
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) return nextSeparator(nextSeparator(2) + 1);
  if (path.size() >= 2 && path[1] == ':') return 2;
  return 0;
}

// Makes one directory unless it is there; ENOTDIR where something else is in the way.
Result<void> makeOneDirectory(const std::string& dir) {
  const std::wstring wide = win32::filePath(dir);
  DWORD code = ERROR_SUCCESS;
  DWORD attributes = win32::followedAttributes(wide, code);
  if (attributes == 0) {
    if (!isNotFound(win32::errnoOf(code))) return fail(win32::stepError("stat", dir, code));
    // Its security is inherited from the directory it is made in: below %LOCALAPPDATA%, that
    // is the user's alone already, which is what the POSIX build's mode 0700 gives there.
    if (::CreateDirectoryW(wide.c_str(), nullptr)) return {};
    code = ::GetLastError();
    if (code != ERROR_ALREADY_EXISTS) return fail(win32::stepError("mkdir", dir, code));
    // Made by someone else meanwhile, or a link that leads nowhere.
    attributes = win32::followedAttributes(wide, code);
    if (attributes == 0) return fail(win32::stepError("stat", dir, code));
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return fail(platform::stepError("mkdir", dir, ENOTDIR));
  return {};
}

}  // namespace home

Result<std::string> dataHomeDirectory() {
  Result<std::string> base = userFolder(FOLDERID_LocalAppData, L"LOCALAPPDATA", "",
                                        "cannot find the local application data folder: neither the known folder nor "
                                        "LOCALAPPDATA gives one");
  if (!base) return base;
  return joinPath({*base, "Lumoset"});
}

Result<std::string> applicationsDirectory() {
  return userFolder(FOLDERID_Programs, L"APPDATA", "Microsoft\\Windows\\Start Menu\\Programs",
                    "cannot find the Start menu's Programs folder: neither the known folder nor APPDATA gives one");
}

Result<std::string> homeDirectory() {
  return userFolder(FOLDERID_Profile, L"USERPROFILE", "",
                    "cannot find the home directory: neither the known folder nor USERPROFILE gives one");
}

Result<AppDataFolders> appDataFolders() {
  Result<std::string> local = userFolder(FOLDERID_LocalAppData, L"LOCALAPPDATA", "",
                                         "cannot find the local application data folder: neither the known folder nor "
                                         "LOCALAPPDATA gives one");
  if (!local) return fail(std::move(local).error());
  Result<std::string> roaming = userFolder(FOLDERID_RoamingAppData, L"APPDATA", "",
                                           "cannot find the application data folder: neither the known folder nor "
                                           "APPDATA gives one");
  if (!roaming) return fail(std::move(roaming).error());
  return AppDataFolders{std::move(local).value(), std::move(roaming).value()};
}

// Windows has no XDG base directories.
std::string configHomeVariable() { return {}; }

Result<void> changeDirectory(const std::string& dir) {
  // The plain form, not the "\\?\" one: the working directory is shown and handed on to
  // programs as it was set.
  const std::wstring wide = win32::widen(isAbsolute(dir) ? cleanPath(dir) : dir);
  if (!::SetCurrentDirectoryW(wide.c_str())) return fail(win32::stepError("chdir", dir, ::GetLastError()));
  return {};
}

}  // namespace lumoset::platform
