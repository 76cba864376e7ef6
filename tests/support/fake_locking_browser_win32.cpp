// A stand-in for a running browser on Windows that holds its profile the way the Windows builds
// of real ones do, for the tests of the running status and of stopping. Its profile comes from
// its arguments as Lumoset passes them ("--user-data-dir=<dir>", or "--profile <dir>");
// LUMOSET_FAKE_LOCK says which lock it holds:
//   chromium  "lockfile" in the profile, opened for writing with only reading shared and
//             deleted as it is closed (as Chromium's process singleton holds it)
//   firefox   "parent.lock" in the profile, opened with nothing shared and deleted as it is
//             closed (as Firefox's profile lock holds it)
//   none      no lock at all
// It shows a top-level window and ends when the window is asked to close (WM_CLOSE), as a
// browser does when its user closes its last window, writing "WM_CLOSE" to the file
// LUMOSET_FAKE_ENDED_BY (if set) as it does. LUMOSET_FAKE_TERM=ignore makes it ignore the
// request; LUMOSET_FAKE_WINDOW=none makes it show no window at all. LUMOSET_FAKE_CHILD=1 starts
// a helper of itself ("--type=renderer", naming the same profile, as Chromium's helpers do)
// that stays until it is killed. It writes "ready <pid of the helper or 0>" to the file
// LUMOSET_FAKE_READY (if set) once its lock is held, then waits to be ended; or "failed <step>
// <error>" when it cannot hold its lock or show its window.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

std::wstring variable(const wchar_t* name) {
  wchar_t value[32768];
  const DWORD length = ::GetEnvironmentVariableW(name, value, 32768);
  if (length == 0 || length >= 32768) return {};
  return std::wstring(value, length);
}

void writeWhole(const std::wstring& path, const std::string& text) {
  if (path.empty()) return;
  const std::wstring partial = path + L".partial";
  const HANDLE file = ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(file);
  ::MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

struct Arguments {
  std::wstring profile;
  bool helper = false;
};

Arguments readArguments() {
  Arguments out;
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  for (int i = 1; i < count; ++i) {
    const std::wstring arg = argv[i];
    if (arg.rfind(L"--user-data-dir=", 0) == 0) out.profile = arg.substr(16);
    if ((arg == L"--profile" || arg == L"-profile") && i + 1 < count) out.profile = argv[i + 1];
    if (arg.rfind(L"--type=", 0) == 0) out.helper = true;
  }
  ::LocalFree(argv);
  return out;
}

// Starts a helper of this program for the same profile; answers its process id or 0.
DWORD startHelper(const std::wstring& profile) {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --type=renderer \"--user-data-dir=" + profile + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Without a console, as a browser's helpers run: a console program started without one would
  // be given a console of its own, whose host (under Wine) outlives the helper and holds the
  // test's output open.
  if (!::CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                        &process)) {
    return 0;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return process.dwProcessId;
}

HANDLE holdLock(const std::wstring& kind, const std::wstring& profile) {
  if (kind == L"chromium") {
    return ::CreateFileW((profile + L"\\lockfile").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  }
  if (kind == L"firefox") {
    return ::CreateFileW((profile + L"\\parent.lock").c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  }
  return nullptr;
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    if (variable(L"LUMOSET_FAKE_TERM") == L"ignore") return 0;
    writeWhole(variable(L"LUMOSET_FAKE_ENDED_BY"), "WM_CLOSE");
    ::DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main() {
  const Arguments arguments = readArguments();
  if (arguments.helper) {
    // A helper stays until it is ended by force, as Chromium's do while their browser runs.
    ::Sleep(INFINITE);
    return 0;
  }
  const HANDLE lock = holdLock(variable(L"LUMOSET_FAKE_LOCK"), arguments.profile);
  if (lock == INVALID_HANDLE_VALUE) {
    writeWhole(variable(L"LUMOSET_FAKE_READY"), "failed lock " + std::to_string(::GetLastError()));
    return 3;
  }
  const DWORD helper = variable(L"LUMOSET_FAKE_CHILD") == L"1" ? startHelper(arguments.profile) : 0;

  if (variable(L"LUMOSET_FAKE_WINDOW") == L"none") {
    writeWhole(variable(L"LUMOSET_FAKE_READY"), "ready " + std::to_string(helper));
    ::Sleep(INFINITE);
    return 0;
  }

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"LumosetFakeBrowser";
  ::RegisterClassW(&windowClass);
  const HWND window = ::CreateWindowExW(0, L"LumosetFakeBrowser", L"Fake Browser", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                        nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) {
    writeWhole(variable(L"LUMOSET_FAKE_READY"), "failed window " + std::to_string(::GetLastError()));
    return 4;
  }
  ::ShowWindow(window, SW_SHOWNOACTIVATE);
  writeWhole(variable(L"LUMOSET_FAKE_READY"), "ready " + std::to_string(helper));

  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  if (lock != nullptr) ::CloseHandle(lock);
  return 0;
}
