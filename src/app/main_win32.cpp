// The window program's entry point on Windows. lumoset.exe is a GUI program: the system gives
// it no console of its own, so a start from the desktop opens no console window. Started from
// a console, it writes to that console and hears its Ctrl+C. Its arguments are taken as the
// system keeps them (UTF-16) and handed on as UTF-8.
#include <windows.h>

#include <cstdio>

#include "app/arguments_win32.h"
#include "app/program.h"

namespace {

bool hasHandle(DWORD stream) {
  const HANDLE handle = ::GetStdHandle(stream);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// The console of the process that started this one, for the standard streams it did not
// hand over (a redirection keeps its file or pipe); the program's own texts are UTF-8. The
// console's code page is put back when the program ends normally.
class ParentConsole {
 public:
  ParentConsole() {
    const bool output = hasHandle(STD_OUTPUT_HANDLE);
    const bool error = hasHandle(STD_ERROR_HANDLE);
    if (output && error) return;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    codePage_ = ::GetConsoleOutputCP();
    ::SetConsoleOutputCP(CP_UTF8);
    if (!output) reopen(STD_OUTPUT_HANDLE, stdout);
    if (!error) reopen(STD_ERROR_HANDLE, stderr);
  }
  ~ParentConsole() {
    if (codePage_ != 0) ::SetConsoleOutputCP(codePage_);
  }
  ParentConsole(const ParentConsole&) = delete;
  ParentConsole& operator=(const ParentConsole&) = delete;

 private:
  static void reopen(DWORD stream, FILE* file) {
    const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return;
    ::SetStdHandle(stream, console);
    std::freopen("CONOUT$", "w", file);
  }

  UINT codePage_ = 0;
};

}  // namespace

int main() {
  ParentConsole console;
  lumoset::shell::ProgramArguments arguments = lumoset::shell::programArguments();
  return lumoset::runProgram(arguments.argc(), arguments.argv.data());
}
