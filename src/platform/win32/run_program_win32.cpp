// Running a helper program on Windows: CreateProcessW with the command line the C run time
// splits back into the argument vector, standard input on the NUL device, its output and error
// output through pipes that a thread each reads to the end. The program runs in a job object of
// its own, so that when it is killed for the time limit whatever it started ends with it.
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/program_errors.h"
#include "platform/run_program.h"
#include "platform/win32/support.h"
#include "platform/windows_command_line.h"

namespace lumoset::platform {
namespace {

constexpr std::size_t kKept = 1 << 20;

// A handle closed when it goes out of scope.
struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(Handle&& other) noexcept : h(std::exchange(other.h, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      h = std::exchange(other.h, nullptr);
    }
    return *this;
  }
  ~Handle() { reset(); }
  void reset() {
    if (h != nullptr) ::CloseHandle(h);
    h = nullptr;
  }
};

std::wstring environmentValue(const wchar_t* name) {
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(name, value.data(), size);
  value.resize(got < size ? got : 0);
  return value;
}

// The non-empty elements of a ';'-separated list, each without the quotes around it.
std::vector<std::wstring> listElements(const std::wstring& list) {
  std::vector<std::wstring> out;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(L';', start);
    if (end == std::wstring::npos) end = list.size();
    std::wstring element = list.substr(start, end - start);
    if (element.size() >= 2 && element.front() == L'"' && element.back() == L'"') {
      element = element.substr(1, element.size() - 2);
    }
    if (!element.empty()) out.push_back(std::move(element));
    start = end + 1;
  }
  return out;
}

bool isFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A name without a separator, found in the directories of PATH as the command interpreter
// finds it: the name itself when it has a suffix, then the name with each suffix of PATHEXT.
// Only PATH is searched, never the working directory or the program's own.
std::wstring searchPath(const std::wstring& name) {
  std::vector<std::wstring> suffixes = listElements(environmentValue(L"PATHEXT"));
  if (suffixes.empty()) suffixes = {L".COM", L".EXE", L".BAT", L".CMD"};
  const bool hasSuffix = name.find(L'.') != std::wstring::npos;
  for (std::wstring dir : listElements(environmentValue(L"PATH"))) {
    if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
    if (hasSuffix && isFile(dir + name)) return dir + name;
    for (const std::wstring& suffix : suffixes) {
      if (isFile(dir + name + suffix)) return dir + name + suffix;
    }
  }
  return {};
}

bool hasSeparator(const std::string& program) { return program.find_first_of("\\/:") != std::string::npos; }

// The file to start for program, or the Error of one that cannot be.
Result<std::wstring> programFile(const std::string& program) {
  if (program.empty()) return fail(programs::notExecutable(program, ENOENT, win32::messageOf(ERROR_FILE_NOT_FOUND)));
  if (!hasSeparator(program)) {
    std::wstring found = searchPath(win32::widen(program));
    if (found.empty()) return fail(programs::notExecutable(program, ENOENT, win32::messageOf(ERROR_FILE_NOT_FOUND)));
    return found;
  }
  DWORD code = ERROR_SUCCESS;
  const DWORD attributes = win32::followedAttributes(win32::filePath(program), code);
  if (attributes == 0) return fail(programs::notExecutable(program, win32::errnoOf(code), win32::messageOf(code)));
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return fail(programs::notExecutable(program, 0, "is a directory"));
  return win32::widen(program);
}

// Reads a pipe to its end: the first kKept bytes are kept, the rest read and dropped, so that
// the program never waits on a full pipe.
std::string readAll(HANDLE pipe) {
  std::string kept;
  char buffer[16384];
  DWORD got = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    if (kept.size() < kKept) kept.append(buffer, got < kKept - kept.size() ? got : kKept - kept.size());
  }
  return kept;
}

// One of the program's outputs: the end it writes to, inherited, and ours.
struct OutputPipe {
  Handle read;
  Handle write;
};

bool openPipe(OutputPipe& pipe) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!::CreatePipe(&read, &write, &inherited, 0)) return false;
  pipe.read = Handle(read);
  pipe.write = Handle(write);
  return ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0) != 0;
}

// A job whose processes all end when its last handle is closed.
Handle killingJob() {
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (job.h == nullptr) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &limits, sizeof limits)) job.reset();
  return job;
}

// Lets what is left in the job outlive it, as a program's own children outlive it elsewhere.
void releaseJob(Handle& job) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  ::SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  job.reset();
}

// The attribute list that passes the child only the three handles given.
struct InheritedHandles {
  std::vector<unsigned char> storage;
  HANDLE handles[3];
  LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
  InheritedHandles() = default;
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;
  ~InheritedHandles() {
    if (list != nullptr) ::DeleteProcThreadAttributeList(list);
  }
  bool set(HANDLE in, HANDLE out, HANDLE err) {
    handles[0] = in;
    handles[1] = out;
    handles[2] = err;
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage.resize(size);
    auto* made = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!::InitializeProcThreadAttributeList(made, 1, 0, &size)) return false;
    list = made;
    return ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, sizeof handles, nullptr,
                                       nullptr) != 0;
  }
};

}  // namespace

Result<ProgramRun> runProgram(const std::string& program, const std::vector<std::string>& arguments,
                              std::chrono::milliseconds limit) {
  Result<std::wstring> file = programFile(program);
  if (!file) return fail(std::move(file).error());

  OutputPipe out, err;
  if (!openPipe(out) || !openPipe(err)) {
    const DWORD code = ::GetLastError();
    return fail(programs::failure("pipe", program, win32::errnoOf(code), "pipe: " + win32::messageOf(code)));
  }
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle in(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (in.h == nullptr) return fail(win32::stepError("open", "NUL", ::GetLastError()));
  InheritedHandles handles;
  if (!handles.set(in.h, out.write.h, err.write.h)) {
    return fail(win32::stepError("UpdateProcThreadAttribute", program, ::GetLastError()));
  }
  Handle job = killingJob();
  if (job.h == nullptr) return fail(win32::stepError("CreateJobObjectW", program, ::GetLastError()));

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in.h;
  startup.StartupInfo.hStdOutput = out.write.h;
  startup.StartupInfo.hStdError = err.write.h;
  startup.lpAttributeList = handles.list;
  std::wstring commandLine = win32::widen(joinWindowsCommandLine(program, arguments));
  commandLine.push_back(L'\0');
  // Suspended until it is in the job, so that nothing it starts can be outside it.
  const DWORD flags = CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(file->c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                        &startup.StartupInfo, &started)) {
    const DWORD code = ::GetLastError();
    return fail(programs::notExecutable(program, win32::errnoOf(code), win32::messageOf(code)));
  }
  Handle process(started.hProcess);
  Handle thread(started.hThread);
  if (!::AssignProcessToJobObject(job.h, process.h)) {
    const DWORD code = ::GetLastError();
    ::TerminateProcess(process.h, 1);
    return fail(win32::stepError("AssignProcessToJobObject", program, code));
  }
  ::ResumeThread(thread.h);
  thread.reset();
  // Only the program holds the writing ends now: the readers see the end when it, and what it
  // started with them, have ended.
  in.reset();
  out.write.reset();
  err.write.reset();

  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::future<std::string> outText;
  std::future<std::string> errText;
  try {
    outText = std::async(std::launch::async, readAll, out.read.h);
    errText = std::async(std::launch::async, readAll, err.read.h);
  } catch (const std::system_error& e) {
    // Ending the program and what it started ends a reader already started, which its future
    // waits for.
    ::TerminateProcess(process.h, 1);
    job.reset();
    return fail(programs::failure("thread", program, EAGAIN, std::string("thread: ") + e.what()));
  }

  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  const DWORD waitFor = left.count() <= 0          ? 0
                        : left.count() >= INFINITE ? INFINITE - 1
                                                   : static_cast<DWORD>(left.count());
  const DWORD waited = ::WaitForSingleObject(process.h, waitFor);
  const bool ended = waited == WAIT_OBJECT_0 && outText.wait_until(deadline) == std::future_status::ready &&
                     errText.wait_until(deadline) == std::future_status::ready;
  if (!ended) {
    ::TerminateProcess(process.h, 1);
    // Closing the job ends what the program started; the readers then see their pipes end.
    job.reset();
    outText.wait();
    errText.wait();
    return fail(programs::notEndedWithin(program, limit));
  }
  ProgramRun run;
  DWORD status = 0;
  ::GetExitCodeProcess(process.h, &status);
  run.status = static_cast<int>(status);
  run.out = outText.get();
  run.err = errText.get();
  releaseJob(job);
  return run;
}

}  // namespace lumoset::platform
