// lumoset-cli.exe, the program's command line on Windows: a console program beside lumoset.exe.
// lumoset.exe is a GUI program so that the desktop, a launcher or a link starts it without a
// console window; but cmd.exe and PowerShell do not wait for a GUI program, so its output would
// land behind their next prompt and its exit status would be lost. This console companion is
// waited for by both, writes to their console in UTF-8 and ends with the command's status. The
// window, and a link picker that a command must show itself, belong to lumoset.exe beside it.
#include <windows.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/arguments_win32.h"
#include "app/command_run.h"
#include "app/link_handover.h"
#include "cli/options.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/win32/support.h"
#include "platform/windows_command_line.h"
#include "shell/log.h"

namespace {

using namespace lumoset;

// The console's output code page while the program runs: the program's texts are UTF-8.
class Utf8Console {
 public:
  Utf8Console() : codePage_(::GetConsoleOutputCP()) {
    if (codePage_ != 0) ::SetConsoleOutputCP(CP_UTF8);
  }
  ~Utf8Console() {
    if (codePage_ != 0) ::SetConsoleOutputCP(codePage_);
  }
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  UINT codePage_;
};

// lumoset.exe beside this program, started with the same arguments; with wait, its exit
// status once it ends, else 0 once it has started. Failures are reported on standard error.
int runWindowProgram(const std::vector<std::string>& arguments, bool wait) {
  const Result<std::string> self = platform::programPath();
  if (!self) {
    shell::writeStderr("Error: " + self.error().text + "\n");
    return 1;
  }
  const std::string program = platform::joinPath({platform::directoryPart(*self), "lumoset.exe"});
  std::wstring commandLine = platform::win32::widen(platform::joinWindowsCommandLine(program, arguments));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(platform::win32::widen(program).c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process)) {
    const DWORD code = ::GetLastError();
    shell::writeStderr("Error: cannot start " + program + ": " + platform::win32::messageOf(code) + "\n");
    return 1;
  }
  ::CloseHandle(process.hThread);
  DWORD status = 0;
  if (wait) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    if (!::GetExitCodeProcess(process.hProcess, &status)) status = 1;
  }
  ::CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

}  // namespace

int main() {
  const Utf8Console console;
  shell::ProgramArguments args = shell::programArguments();
  const std::vector<std::string> arguments(args.args.begin() + (args.args.empty() ? 0 : 1), args.args.end());

  std::variant<CliOptions, int> read = shell::readCommandLine(args.argc(), args.argv.data());
  if (const int* status = std::get_if<int>(&read)) return *status;
  const CliOptions& options = std::get<CliOptions>(read);
  // No command: the window, which lives on after this command line has ended.
  if (options.command.empty()) return runWindowProgram(arguments, false);

  // A link for the user to place goes to the window open here; without one, lumoset.exe shows
  // the picker, and its status is the command's.
  return shell::runCommandLine(options, [&](const std::string& url) {
    if (const std::optional<int> status = shell::handLinkToWindow(shell::workingDirectory(), url)) return *status;
    return runWindowProgram(arguments, true);
  });
}
