// The running process on Windows.
#include <windows.h>

#include <cstdlib>

#include "platform/process.h"
#include "platform/win32/support.h"

namespace lumoset::platform {

Result<std::string> workDir() {
  std::wstring cwd(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = ::GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data());
    if (size == 0) {
      const DWORD code = ::GetLastError();
      Error error;
      error.err = win32::errnoOf(code);
      error.op = "getwd";
      error.text = "getwd: " + win32::messageOf(code);
      return fail(std::move(error));
    }
    if (size < cwd.size()) {
      cwd.resize(size);
      break;
    }
    cwd.resize(size);  // the size needed, its NUL included
  }
  return win32::narrow(cwd);
}

Result<std::string> programPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (size == 0) {
      const DWORD code = ::GetLastError();
      Error error;
      error.err = win32::errnoOf(code);
      error.op = "readlink";
      error.text = "GetModuleFileName: " + win32::messageOf(code);
      return fail(std::move(error));
    }
    // A name that did not fit is cut to the buffer's size.
    if (size < path.size()) {
      path.resize(size);
      break;
    }
    path.resize(path.size() * 2);
  }
  return win32::narrow(path);
}

void exitProcess(int status) { std::exit(status); }

}  // namespace lumoset::platform
