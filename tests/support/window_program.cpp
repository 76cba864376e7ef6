// Windows: a stand-in for a program with windows, for the tests of other processes. It runs
// until it is ended, and what it does depends on these arguments (any other is ignored):
//   --window          shows a top-level window and ends when the window is closed (WM_CLOSE)
//   --hidden-window   makes a top-level window that is never shown
//   --ignore-close    its window stays when asked to close; each refusal is written to
//                     <ready>.ignored
//   --child           starts a copy of itself, with no argument, which runs until it is ended
//   --ready=<path>    once all of that is done, writes "pid=<its id>", "child=<the copy's id
//                     or 0>" and "window=made|failed|none", one a line, to path (whole: the
//                     file is written under another name and renamed)
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

struct Options {
  bool window = false;
  bool hidden = false;
  bool ignoreClose = false;
  bool child = false;
  std::wstring ready;
};

Options optionsOf(int argc, wchar_t** argv) {
  Options options;
  const std::wstring readyPrefix = L"--ready=";
  for (int i = 1; i < argc; ++i) {
    const std::wstring argument = argv[i];
    if (argument == L"--window") options.window = true;
    if (argument == L"--hidden-window") options.hidden = true;
    if (argument == L"--ignore-close") options.ignoreClose = true;
    if (argument == L"--child") options.child = true;
    if (argument.rfind(readyPrefix, 0) == 0) options.ready = argument.substr(readyPrefix.size());
  }
  return options;
}

bool writeWhole(const std::wstring& path, const std::string& text) {
  const std::wstring temporary = path + L".partial";
  const HANDLE file =
      ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL wrote = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(file);
  return wrote && written == text.size() && ::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// The window's state, reached from its procedure through the window's user data.
struct WindowState {
  bool ignoreClose = false;
  std::wstring ignoredRecord;
  int ignored = 0;
};

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<WindowState*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_CLOSE && state != nullptr && state->ignoreClose) {
    ++state->ignored;
    if (!state->ignoredRecord.empty()) writeWhole(state->ignoredRecord, std::to_string(state->ignored) + "\n");
    return 0;
  }
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

DWORD startChild() {
  std::wstring self(32768, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  std::wstring commandLine = L"\"" + self + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                        &startup, &started)) {
    return 0;
  }
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  return started.dwProcessId;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr) return 2;
  const Options options = optionsOf(argc, argv);
  ::LocalFree(argv);

  const DWORD child = options.child ? startChild() : 0;

  WindowState state;
  state.ignoreClose = options.ignoreClose;
  if (!options.ready.empty()) state.ignoredRecord = options.ready + L".ignored";
  HWND window = nullptr;
  if (options.window || options.hidden) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"LumosetTestWindow";
    ::RegisterClassW(&windowClass);
    window = ::CreateWindowExW(0, windowClass.lpszClassName, L"Lumoset test window", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                               100, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window != nullptr) {
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
      if (options.window) ::ShowWindow(window, SW_SHOWNOACTIVATE);
    }
  }

  if (!options.ready.empty()) {
    const char* made = window != nullptr ? "made" : (options.window || options.hidden) ? "failed" : "none";
    const std::string record = "pid=" + std::to_string(::GetCurrentProcessId()) + "\nchild=" + std::to_string(child) +
                               "\nwindow=" + made + "\n";
    if (!writeWhole(options.ready, record)) return 3;
  }

  if (window == nullptr) {
    ::Sleep(INFINITE);
    return 0;
  }
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return 0;
}
