// A stand-in for a browser in the tests. Asked only --version, it prints
// "Fake Browser $LUMOSET_FAKE_VERSION built for tests" and ends. Otherwise it records how it was started into the file
// named by LUMOSET_FAKE_RECORD (one "key=value" line each: pid, ppid, sid, where descriptors 0 to 2 lead, every open
// descriptor, the working directory, the desktop's activation tokens where set
// ("env.<name>"), every LUMOSET_REMOTE_ variable ("env.<name>=<value>"), how many variables
// it got ("envcount"), then one "arg=" line per argument,
// argv[0] first) and exits; with LUMOSET_FAKE_STAY set it stays until it is killed.
// The record appears at once, whole: it is written to a temporary name and renamed.
//
// On Windows the arguments are what CommandLineToArgvW makes of GetCommandLineW(), the split
// every program that uses the C run time's rules sees, and the record holds the command line
// itself ("cmdline="), whether each standard handle is set ("std0" to "std2"), pid, ppid
// (0 when unknown), cwd and every LUMOSET_REMOTE_ variable ("env.<name>=<value>"), all UTF-8.
#ifdef _WIN32
// windows.h first: the other system headers use its types.
#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

std::string utf8(const wchar_t* text, int length = -1) {
  if (length == 0) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  if (length < 0 && !out.empty()) out.pop_back();  // the NUL
  return out;
}

DWORD parentProcessId() {
  const DWORD self = ::GetCurrentProcessId();
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD parent = 0;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
  }
  ::CloseHandle(snapshot);
  return parent;
}

}  // namespace

int main() {
  {
    // Asked only --version, it answers as the other systems' fake does.
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    const bool version = arguments != nullptr && count == 2 && std::wcscmp(arguments[1], L"--version") == 0;
    if (arguments != nullptr) ::LocalFree(arguments);
    if (version) {
      const char* named = std::getenv("LUMOSET_FAKE_VERSION");
      if (const char* asked = std::getenv("LUMOSET_FAKE_VERSION_ASKED")) {
        if (FILE* file = std::fopen(asked, "a")) {
          std::fputs("asked\n", file);
          std::fclose(file);
        }
      }
      std::printf("Fake Browser %s built for tests\n", named ? named : "");
      return 0;
    }
  }
  wchar_t record[32768];
  const DWORD recordLength = ::GetEnvironmentVariableW(L"LUMOSET_FAKE_RECORD", record, 32768);
  if (recordLength == 0 || recordLength >= 32768) return 2;

  std::string out;
  out += "pid=" + std::to_string(::GetCurrentProcessId()) + "\n";
  out += "ppid=" + std::to_string(parentProcessId()) + "\n";
  const DWORD handles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int i = 0; i < 3; ++i) {
    const HANDLE handle = ::GetStdHandle(handles[i]);
    out +=
        "std" + std::to_string(i) + "=" + (handle == nullptr || handle == INVALID_HANDLE_VALUE ? "none" : "set") + "\n";
  }
  wchar_t cwd[32768];
  const DWORD cwdLength = ::GetCurrentDirectoryW(32768, cwd);
  out += "cwd=" + utf8(cwd, static_cast<int>(cwdLength)) + "\n";
  out += "cmdline=" + utf8(::GetCommandLineW()) + "\n";
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      if (std::wcsncmp(entry, L"LUMOSET_REMOTE_", 15) == 0) out += "env." + utf8(entry) + "\n";
    }
    ::FreeEnvironmentStringsW(block);
  }
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  for (int i = 0; argv != nullptr && i < argc; ++i) out += "arg=" + utf8(argv[i]) + "\n";
  if (argv != nullptr) ::LocalFree(argv);

  const std::wstring target(record, recordLength);
  const std::wstring temporary = target + L".partial";
  const HANDLE file =
      ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  const BOOL wrote = ::WriteFile(file, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
  ::CloseHandle(file);
  if (!wrote || written != out.size()) return 3;
  if (!::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 4;

  if (::GetEnvironmentVariableW(L"LUMOSET_FAKE_STAY", nullptr, 0) != 0) ::Sleep(INFINITE);
  return 0;
}

#else
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string linkTarget(const std::string& path) {
  std::string target(4096, '\0');
  const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
  return n < 0 ? std::string("?") : target.substr(0, static_cast<std::size_t>(n));
}

std::string openDescriptors() {
  std::vector<int> fds;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return "?";
  const int own = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != own) fds.push_back(fd);
  }
  ::closedir(dir);
  std::sort(fds.begin(), fds.end());
  std::string out;
  for (int fd : fds) out += (out.empty() ? "" : ",") + std::to_string(fd);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--version") {
    // As a browser answers: one line naming its version (LUMOSET_FAKE_VERSION), and each time
    // it is asked a line in the file LUMOSET_FAKE_VERSION_ASKED names.
    const char* version = std::getenv("LUMOSET_FAKE_VERSION");
    if (const char* asked = std::getenv("LUMOSET_FAKE_VERSION_ASKED")) {
      if (FILE* file = std::fopen(asked, "a")) {
        std::fputs("asked\n", file);
        std::fclose(file);
      }
    }
    std::printf("Fake Browser %s built for tests\n", version ? version : "");
    return 0;
  }
  const char* record = std::getenv("LUMOSET_FAKE_RECORD");
  if (record == nullptr) return 2;

  std::string out;
  out += "fds=" + openDescriptors() + "\n";
  out += "pid=" + std::to_string(::getpid()) + "\n";
  out += "ppid=" + std::to_string(::getppid()) + "\n";
  out += "sid=" + std::to_string(::getsid(0)) + "\n";
  for (int fd = 0; fd <= 2; ++fd) {
    out += "fd" + std::to_string(fd) + "=" + linkTarget("/proc/self/fd/" + std::to_string(fd)) + "\n";
  }
  out += "cwd=" + linkTarget("/proc/self/cwd") + "\n";
  // The desktop's activation tokens, where the environment holds them.
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    if (const char* value = std::getenv(name)) out += std::string("env.") + name + "=" + value + "\n";
  }
  // Every variable of Lumoset's that may carry a password, and how many variables it got.
  std::size_t variables = 0;
  for (char** entry = environ; *entry != nullptr; ++entry, ++variables) {
    if (std::strncmp(*entry, "LUMOSET_REMOTE_", 15) == 0) out += std::string("env.") + *entry + "\n";
  }
  out += "envcount=" + std::to_string(variables) + "\n";
  for (int i = 0; i < argc; ++i) out += std::string("arg=") + argv[i] + "\n";

  const std::string temporary = std::string(record) + ".partial";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return 3;
  std::fwrite(out.data(), 1, out.size(), file);
  std::fclose(file);
  if (std::rename(temporary.c_str(), record) != 0) return 4;

  if (std::getenv("LUMOSET_FAKE_STAY") != nullptr) {
    for (;;) ::pause();
  }
  return 0;
}
#endif
