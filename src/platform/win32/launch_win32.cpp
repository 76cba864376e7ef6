// Program start on Windows: CreateProcessW with the command line that the Windows C run time
// splits back into the argument vector (windows_command_line.h). The program gets no handle
// of ours (nothing inherited, no standard handles passed), no console, a process group of its
// own, Lumoset's environment or the one given, and Lumoset's working directory. Its thread
// handle is closed at once; its process handle is kept, so that how it ended can be asked
// (launchEnded), and closed once it has ended and that was read, or past kHandlesKept.
#include <windows.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/launch.h"
#include "platform/program_errors.h"
#include "platform/win32/support.h"
#include "platform/windows_command_line.h"

namespace lumoset::platform {
namespace {

// The process handles of the programs started here, by pid, and how those that ended did.
constexpr std::size_t kHandlesKept = 256;
std::mutex keptMutex;
std::map<DWORD, HANDLE> handles;
std::map<DWORD, LaunchEnd> ends;

void keep(DWORD pid, HANDLE process) {
  std::lock_guard lock(keptMutex);
  ends.erase(pid);
  if (const auto old = handles.find(pid); old != handles.end()) {
    ::CloseHandle(old->second);
    handles.erase(old);
  }
  if (handles.size() >= kHandlesKept) {
    ::CloseHandle(handles.begin()->second);
    handles.erase(handles.begin());
  }
  handles[pid] = process;
}

// The start itself; environment: a block of "NAME=value\0" entries ending in an empty one, or
// null for Lumoset's own.
Result<int> launchWith(const std::string& program, const std::vector<std::string>& arguments, wchar_t* environment) {
  DWORD code = ERROR_SUCCESS;
  const DWORD attributes = win32::followedAttributes(win32::filePath(program), code);
  if (attributes == 0) return fail(programs::notExecutable(program, win32::errnoOf(code), win32::messageOf(code)));
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return fail(programs::notExecutable(program, 0, "is a directory"));

  // The program is named on its own as well, so it is never searched for and a path with
  // blanks cannot be read as a shorter program followed by arguments.
  const std::wstring application = win32::widen(program);
  std::wstring commandLine = win32::widen(joinWindowsCommandLine(program, arguments));
  std::vector<wchar_t> mutableLine(commandLine.begin(), commandLine.end());
  mutableLine.push_back(L'\0');

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  const DWORD flags = CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT;
  if (!::CreateProcessW(application.c_str(), mutableLine.data(), nullptr, nullptr, FALSE, flags, environment, nullptr,
                        &startup, &started)) {
    return fail(win32::stepError("fork/exec", program, ::GetLastError()));
  }
  ::CloseHandle(started.hThread);
  keep(started.dwProcessId, started.hProcess);
  return static_cast<int>(started.dwProcessId);
}

}  // namespace

Result<int> launchDetached(const std::string& program, const std::vector<std::string>& arguments) {
  return launchWith(program, arguments, nullptr);
}

Result<int> launchDetached(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment) {
  std::wstring block;
  for (const std::string& entry : environment) {
    block += win32::widen(entry);
    block += L'\0';
  }
  if (environment.empty()) block += L'\0';
  block += L'\0';
  return launchWith(program, arguments, block.data());
}

Result<int> launchDetached(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, const std::string& errorLog) {
  // No standard handle is passed: the log is made empty for this start, and stays so.
  const HANDLE log = ::CreateFileW(win32::filePath(errorLog).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (log != INVALID_HANDLE_VALUE) ::CloseHandle(log);
  return launchDetached(program, arguments, environment);
}

std::optional<LaunchEnd> launchEnded(int pid) {
  std::lock_guard lock(keptMutex);
  const DWORD id = static_cast<DWORD>(pid);
  if (const auto ended = ends.find(id); ended != ends.end()) return ended->second;
  const auto found = handles.find(id);
  if (found == handles.end() || ::WaitForSingleObject(found->second, 0) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!::GetExitCodeProcess(found->second, &code)) return std::nullopt;
  ::CloseHandle(found->second);
  handles.erase(found);
  const LaunchEnd end{static_cast<int>(code), std::chrono::steady_clock::now()};
  if (ends.size() >= kHandlesKept) ends.erase(ends.begin());
  ends[id] = end;
  return end;
}

std::string errorLogTail(const std::string&, std::size_t) { return {}; }

}  // namespace lumoset::platform
