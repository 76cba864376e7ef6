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

void exitProcess(int status) { std::exit(status); }

}  // namespace lumoset::platform
