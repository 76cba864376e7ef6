// A stand-in for a running browser's hold on its profile on Windows: opens a file as Chromium
// opens "lockfile" in its user-data directory (chromium) or as Firefox opens "parent.lock" in
// its profile (firefox), both deleted by the system once closed, writes "held" and a line end
// to standard output, and waits until it is killed.
//
//   lumoset_file_holder chromium|firefox <path>
//
// When the file cannot be opened it writes "failed <Win32 code>" and exits with status 1.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

void say(const std::string& line) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 3) {
    say("usage: lumoset_file_holder chromium|firefox <path>\n");
    return 2;
  }
  const std::wstring kind = argv[1];
  HANDLE file = INVALID_HANDLE_VALUE;
  if (kind == L"chromium") {
    // Writing, others may only read; made anew.
    file = ::CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE,
                         nullptr);
  } else if (kind == L"firefox") {
    // Reading, nobody else at all; made when missing.
    file = ::CreateFileW(argv[2], GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  } else {
    say("unknown kind\n");
    return 2;
  }
  if (file == INVALID_HANDLE_VALUE) {
    say("failed " + std::to_string(::GetLastError()) + "\n");
    return 1;
  }
  say("held\n");
  for (;;) ::Sleep(INFINITE);
}
