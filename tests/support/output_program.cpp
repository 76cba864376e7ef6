// A program for the tests of running a program to its end (Windows). Its arguments are what
// CommandLineToArgvW makes of its command line, the C run time's split; the first names what
// it does:
//   echo <arguments...>   each following argument and a line end on standard output, UTF-8,
//                         and "error output\n" on standard error; exit status 0
//   exit <n>              exit status n
//   flood <bytes>         that many 'o' on standard output and 'e' on standard error
//   hang                  waits for ever
//   spawn-hang <file>     starts itself with "hang" (no handle of its own passed on), writes
//                         that child's process id into the file, then waits for ever
// Anything else: exit status 64.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

void write(DWORD stream, const std::string& text) {
  const HANDLE handle = ::GetStdHandle(stream);
  for (std::size_t at = 0; at < text.size();) {
    DWORD wrote = 0;
    if (!::WriteFile(handle, text.data() + at, static_cast<DWORD>(text.size() - at), &wrote, nullptr)) return;
    at += wrote;
  }
}

int flood(std::size_t bytes) {
  const std::string out(bytes, 'o');
  const std::string err(bytes, 'e');
  write(STD_OUTPUT_HANDLE, out);
  write(STD_ERROR_HANDLE, err);
  return 0;
}

int spawnHang(const std::wstring& file) {
  std::wstring self(32768, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  std::wstring commandLine = L"\"" + self + L"\" hang";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &started)) {
    return 3;
  }
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  const std::string pid = std::to_string(started.dwProcessId);
  const HANDLE out =
      ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return 3;
  DWORD wrote = 0;
  ::WriteFile(out, pid.data(), static_cast<DWORD>(pid.size()), &wrote, nullptr);
  ::CloseHandle(out);
  ::Sleep(INFINITE);
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  std::vector<std::wstring> args(argv, argv + argc);
  ::LocalFree(argv);
  if (args.size() < 2) return 64;
  const std::wstring& what = args[1];
  if (what == L"echo") {
    std::string out;
    for (std::size_t i = 2; i < args.size(); ++i) out += utf8(args[i]) + "\n";
    write(STD_OUTPUT_HANDLE, out);
    write(STD_ERROR_HANDLE, "error output\n");
    return 0;
  }
  if (what == L"exit" && args.size() == 3) return std::stoi(args[2]);
  if (what == L"flood" && args.size() == 3) return flood(std::stoul(args[2]));
  if (what == L"hang") ::Sleep(INFINITE);
  if (what == L"spawn-hang" && args.size() == 3) return spawnHang(args[2]);
  return 64;
}
