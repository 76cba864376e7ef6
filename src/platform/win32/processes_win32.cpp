// Other processes on Windows: the system's process list (Toolhelp) for what runs and who
// started whom, the process's own parameters block for its command line and working
// directory, and its windows for a request to end. Windows has no process groups and no
// signals: a request to end is WM_CLOSE to the process's visible windows, as a user closing
// them would send, and ending by force is TerminateProcess.
#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/processes.h"
#include "platform/win32/process_tree.h"
#include "platform/win32/support.h"

namespace lumoset::platform {
namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Opens the process with exactly this id, with the access asked for and the right to ask its
// id. OpenProcess disregards the low bits of an id (x and x + 1 open the same process), so the
// id of what was opened is checked. Null when it cannot be opened, with the Win32 code in
// error: ERROR_INVALID_PARAMETER when there is no such process.
Handle openProcess(int pid, DWORD access, DWORD& error) {
  error = ERROR_INVALID_PARAMETER;
  if (pid <= 0) return nullptr;
  Handle process(::OpenProcess(access | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
  if (!process) {
    error = ::GetLastError();
    return nullptr;
  }
  if (::GetProcessId(process.get()) != static_cast<DWORD>(pid)) return nullptr;
  error = ERROR_SUCCESS;
  return process;
}

// A process object outlives its process while anybody holds a handle to it: it has ended once
// it is signalled. The handle needs SYNCHRONIZE.
bool hasEnded(HANDLE process) { return ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

// The Error of a step on a process: no such process is ESRCH, as on POSIX systems.
Error processError(const char* op, int pid, DWORD code) {
  if (code == ERROR_INVALID_PARAMETER) return platform::stepError(op, std::to_string(pid), ESRCH);
  return win32::stepError(op, std::to_string(pid), code);
}

// The system's process list: every process with its creator's id.
std::vector<win32::ProcessLink> processList() {
  std::vector<win32::ProcessLink> processes;
  const HANDLE taken = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (taken == INVALID_HANDLE_VALUE) return processes;
  const Handle snapshot(taken);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
    // Id 0 is the idle pseudo-process: never a process here.
    if (entry.th32ProcessID == 0) continue;
    processes.push_back({static_cast<int>(entry.th32ProcessID), static_cast<int>(entry.th32ParentProcessID)});
  }
  return processes;
}

std::optional<unsigned long long> creationTime(int pid) {
  DWORD error = ERROR_SUCCESS;
  const Handle process = openProcess(pid, 0, error);
  if (!process) return std::nullopt;
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return std::nullopt;
  return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// ntdll's NtQueryInformationProcess, found at run time: it is no documented part of the
// system's interface, and the information classes it answers differ between systems.
using QueryInformationProcess = LONG(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);

QueryInformationProcess queryInformationProcess() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return nullptr;
  return reinterpret_cast<QueryInformationProcess>(
      reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtQueryInformationProcess")));
}

constexpr ULONG kProcessBasicInformation = 0;
constexpr ULONG kProcessCommandLineInformation = 60;  // Windows 8.1 and later
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);

// The command line through the information class that answers it (Windows 8.1 and later);
// nothing where the system lacks the class (Wine 8, older Windows) or refuses it.
std::optional<std::wstring> queriedCommandLine(HANDLE process) {
  const QueryInformationProcess query = queryInformationProcess();
  if (query == nullptr) return std::nullopt;
  // A UNICODE_STRING followed by its characters; a command line holds 32767 at most.
  std::vector<unsigned char> buffer(sizeof(UNICODE_STRING) + 1024);
  for (int attempt = 0; attempt < 4; ++attempt) {
    ULONG needed = 0;
    const LONG status =
        query(process, kProcessCommandLineInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == kStatusInfoLengthMismatch && needed > buffer.size()) {
      buffer.resize(needed);
      continue;
    }
    if (status < 0) return std::nullopt;
    UNICODE_STRING text{};
    std::memcpy(&text, buffer.data(), sizeof text);
    if (text.Length == 0) return std::wstring();
    const auto* start = reinterpret_cast<const unsigned char*>(text.Buffer);
    if (start < buffer.data() || start + text.Length > buffer.data() + buffer.size()) return std::nullopt;
    std::wstring line(text.Length / sizeof(wchar_t), L'\0');
    std::memcpy(line.data(), start, line.size() * sizeof(wchar_t));
    return line;
  }
  return std::nullopt;
}

// The start of a 64-bit process's parameters block (RTL_USER_PROCESS_PARAMETERS), as far as
// it is read here: the working directory (a DOS path with its trailing backslash, and a
// handle to it) and the command line. winternl.h names only the image path and command line
// of it; the rest is reserved there.
struct ProcessParametersHead {
  ULONG maximumLength;
  ULONG length;
  ULONG flags;
  ULONG debugFlags;
  HANDLE consoleHandle;
  ULONG consoleFlags;
  HANDLE standardInput;
  HANDLE standardOutput;
  HANDLE standardError;
  UNICODE_STRING currentDirectory;
  HANDLE currentDirectoryHandle;
  UNICODE_STRING dllPath;
  UNICODE_STRING imagePathName;
  UNICODE_STRING commandLine;
};
static_assert(offsetof(ProcessParametersHead, imagePathName) == offsetof(RTL_USER_PROCESS_PARAMETERS, ImagePathName));
static_assert(offsetof(ProcessParametersHead, commandLine) == offsetof(RTL_USER_PROCESS_PARAMETERS, CommandLine));

// Reads size bytes at address of the process; false with the Win32 code when it cannot.
bool readMemory(HANDLE process, const void* address, void* out, std::size_t size, DWORD& error) {
  SIZE_T got = 0;
  if (!::ReadProcessMemory(process, address, out, size, &got)) {
    error = ::GetLastError();
    return false;
  }
  if (got != size) {
    error = ERROR_PARTIAL_COPY;
    return false;
  }
  return true;
}

// Opens the process for reading its memory; Error with op when it cannot be, or has ended.
Handle openForReading(int pid, const char* op, Error& failure) {
  DWORD error = ERROR_SUCCESS;
  Handle process = openProcess(pid, PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, error);
  if (process && hasEnded(process.get())) {
    process.reset();
    error = ERROR_INVALID_PARAMETER;
  }
  if (!process) failure = processError(op, pid, error);
  return process;
}

// The Win32 code of an NTSTATUS, through ntdll as well.
DWORD codeOfStatus(LONG status) {
  using StatusToDosError = ULONG(NTAPI*)(LONG);
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const auto convert = ntdll == nullptr ? nullptr
                                        : reinterpret_cast<StatusToDosError>(reinterpret_cast<void*>(
                                              ::GetProcAddress(ntdll, "RtlNtStatusToDosError")));
  return convert == nullptr ? ERROR_GEN_FAILURE : convert(status);
}

// One text of the process's parameters block, read from its memory: the block's address is
// in the process environment block, whose address NtQueryInformationProcess gives. A process
// that changes the text while it is read may give a torn one; lengths out of bounds fail.
Result<std::wstring> parameterText(HANDLE process, int pid, const char* op,
                                   UNICODE_STRING ProcessParametersHead::*field) {
  const std::string id = std::to_string(pid);
  const QueryInformationProcess query = queryInformationProcess();
  if (query == nullptr) return fail(win32::stepError(op, id, ERROR_PROC_NOT_FOUND));
  PROCESS_BASIC_INFORMATION basic{};
  ULONG size = 0;
  if (const LONG status = query(process, kProcessBasicInformation, &basic, sizeof basic, &size); status < 0) {
    return fail(win32::stepError(op, id, codeOfStatus(status)));
  }
  const auto* peb = reinterpret_cast<const unsigned char*>(basic.PebBaseAddress);
  if (peb == nullptr) return fail(win32::stepError(op, id, ERROR_PARTIAL_COPY));
  const void* parameters = nullptr;
  ProcessParametersHead head{};
  DWORD error = ERROR_SUCCESS;
  if (!readMemory(process, peb + offsetof(PEB, ProcessParameters), &parameters, sizeof parameters, error) ||
      !readMemory(process, parameters, &head, sizeof head, error)) {
    return fail(win32::stepError(op, id, error));
  }
  const UNICODE_STRING& text = head.*field;
  if (text.Length % sizeof(wchar_t) != 0 || text.Length > text.MaximumLength) {
    return fail(win32::stepError(op, id, ERROR_PARTIAL_COPY));
  }
  std::wstring out(text.Length / sizeof(wchar_t), L'\0');
  if (!out.empty() && !readMemory(process, text.Buffer, out.data(), text.Length, error)) {
    return fail(win32::stepError(op, id, error));
  }
  return out;
}

// The command line through the information class where the system has it, else from the
// parameters block.
Result<std::wstring> commandLineOf(int pid) {
  {
    DWORD error = ERROR_SUCCESS;
    const Handle process = openProcess(pid, SYNCHRONIZE, error);
    if (!process) return fail(processError("cmdline", pid, error));
    if (hasEnded(process.get())) return fail(processError("cmdline", pid, ERROR_INVALID_PARAMETER));
    if (std::optional<std::wstring> line = queriedCommandLine(process.get())) return std::move(*line);
  }
  Error failure;
  const Handle process = openForReading(pid, "cmdline", failure);
  if (!process) return fail(std::move(failure));
  return parameterText(process.get(), pid, "cmdline", &ProcessParametersHead::commandLine);
}

// Asks every visible top-level window of one process to close.
struct CloseRequest {
  DWORD pid = 0;
  int posted = 0;
  int refused = 0;
  DWORD refusal = ERROR_SUCCESS;
};

BOOL CALLBACK closeWindowOf(HWND window, LPARAM data) {
  CloseRequest& request = *reinterpret_cast<CloseRequest*>(data);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  // Hidden windows (message windows, the input method's) are no window the user could close.
  if (owner != request.pid || !::IsWindowVisible(window)) return TRUE;
  if (::PostMessageW(window, WM_CLOSE, 0, 0)) {
    ++request.posted;
  } else {
    ++request.refused;
    request.refusal = ::GetLastError();
  }
  return TRUE;
}

// The user of a process's access token (its SID), or nothing when the token cannot be read.
std::optional<std::vector<unsigned char>> tokenUser(HANDLE process) {
  HANDLE taken = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &taken)) return std::nullopt;
  const Handle token(taken);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size < sizeof(TOKEN_USER)) return std::nullopt;
  std::vector<unsigned char> buffer(size);
  if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return std::nullopt;
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
  if (!::IsValidSid(sid)) return std::nullopt;
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return std::vector<unsigned char>(bytes, bytes + ::GetLengthSid(sid));
}

}  // namespace

bool processOfThisUser(int pid) {
  DWORD error = ERROR_SUCCESS;
  const Handle process = openProcess(pid, 0, error);
  if (!process) return false;
  const std::optional<std::vector<unsigned char>> theirs = tokenUser(process.get());
  const std::optional<std::vector<unsigned char>> ours = tokenUser(::GetCurrentProcess());
  return theirs && ours && *theirs == *ours;
}

bool processRunning(int pid) {
  DWORD error = ERROR_SUCCESS;
  if (const Handle process = openProcess(pid, SYNCHRONIZE, error)) return !hasEnded(process.get());
  if (error != ERROR_ACCESS_DENIED) return false;
  // A process of another user or a protected one may not be opened, yet it runs while the
  // system lists it.
  const std::vector<win32::ProcessLink> processes = processList();
  return std::any_of(processes.begin(), processes.end(), [pid](const win32::ProcessLink& p) { return p.pid == pid; });
}

Result<std::vector<std::string>> processArguments(int pid) {
  Result<std::wstring> line = commandLineOf(pid);
  if (!line) return fail(std::move(line).error());
  std::vector<std::string> arguments;
  // CommandLineToArgvW answers this program's own path for an empty line.
  if (line->empty()) return arguments;
  int count = 0;
  wchar_t** split = ::CommandLineToArgvW(line->c_str(), &count);
  if (split == nullptr) return fail(win32::stepError("cmdline", std::to_string(pid), ::GetLastError()));
  for (int i = 0; i < count; ++i) arguments.push_back(win32::narrow(split[i]));
  ::LocalFree(split);
  return arguments;
}

Result<std::string> processWorkingDirectory(int pid) {
  Error failure;
  const Handle process = openForReading(pid, "cwd", failure);
  if (!process) return fail(std::move(failure));
  // A 32-bit process on 64-bit Windows keeps a second parameters block of its own, the one its
  // working directory changes in: the 64-bit block read here would still give its first.
  if (BOOL wow64 = FALSE; ::IsWow64Process(process.get(), &wow64) && wow64) {
    return fail(Error{ENOTSUP, "cwd", std::to_string(pid),
                      "cwd " + std::to_string(pid) + ": the working directory of a 32-bit process is not read"});
  }
  Result<std::wstring> read = parameterText(process.get(), pid, "cwd", &ProcessParametersHead::currentDirectory);
  if (!read) return fail(std::move(read).error());
  std::wstring& cwd = *read;
  if (cwd.empty()) return fail(win32::stepError("cwd", std::to_string(pid), ERROR_PATH_NOT_FOUND));
  // The system keeps a trailing backslash; a drive's root ("C:\") keeps it here too.
  if (cwd.size() > 3 && cwd.back() == L'\\') cwd.pop_back();
  return win32::narrow(cwd);
}

int processGroup(int) { return 0; }

int ownProcessGroup() { return 0; }

std::vector<int> processDescendants(int pid) { return win32::descendantsOf(pid, processList(), creationTime); }

std::vector<int> groupMembers(int) { return {}; }

std::vector<int> listProcesses() {
  std::vector<int> pids;
  for (const win32::ProcessLink& process : processList()) pids.push_back(process.pid);
  std::sort(pids.begin(), pids.end());
  pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
  return pids;
}

bool cannotBeAsked(const Error& error) { return error.err == ENOTSUP && error.op == "kill"; }

Result<void> signalProcess(int pid, Signal signal) {
  if (pid <= 0) return fail(Error{EINVAL, "kill", std::to_string(pid), "kill: invalid process id"});
  const DWORD access = SYNCHRONIZE | (signal == Signal::Kill ? PROCESS_TERMINATE : 0);
  DWORD error = ERROR_SUCCESS;
  const Handle process = openProcess(pid, access, error);
  if (!process) return fail(processError("kill", pid, error));
  if (hasEnded(process.get())) return fail(processError("kill", pid, ERROR_INVALID_PARAMETER));

  if (signal == Signal::Kill) {
    if (!::TerminateProcess(process.get(), 1)) {
      const DWORD code = ::GetLastError();
      // The system refuses to end a process that has just ended.
      return fail(processError("kill", pid, hasEnded(process.get()) ? ERROR_INVALID_PARAMETER : code));
    }
    return {};
  }

  CloseRequest request;
  request.pid = static_cast<DWORD>(pid);
  ::EnumWindows(closeWindowOf, reinterpret_cast<LPARAM>(&request));
  if (request.posted > 0) return {};
  if (request.refused > 0) return fail(win32::stepError("kill", std::to_string(pid), request.refusal));
  return fail(
      Error{ENOTSUP, "kill", std::to_string(pid), "process " + std::to_string(pid) + " has no window to close"});
}

Result<void> signalGroup(int pgid, Signal) {
  return fail(Error{ENOSYS, "kill", "-" + std::to_string(pgid),
                    "kill -" + std::to_string(pgid) + ": Windows has no process groups"});
}

}  // namespace lumoset::platform
