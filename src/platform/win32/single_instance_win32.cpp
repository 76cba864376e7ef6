// The directory claim on Windows: a named mutex and a message-only window, both named after
// the directory's identity (win32/support.h: the hash of its upper-cased final path), in the
// session's namespace.
//
// The copy that owns the mutex "Local\lumoset-window-<hash>" holds the directory. A mutex
// goes with the thread that owns it: when the holder ends, however it ends, the mutex is
// abandoned and the next copy that waits for it owns it, as the Linux claim's socket goes
// with its process. The holder answers later copies through the message-only window
// "lumoset-window-<hash>" (class LumosetDirectoryClaim), served by a thread of its own: a
// later copy sends it WM_COPYDATA with the directory's final path, upper-cased, and the
// holder answers kPresented when it is its own directory and the window was brought forward,
// kEnding when it is about to end without a window, and kOther when only the hash matched.
// Before it asks, the later copy lets the holder take the foreground
// (AllowSetForegroundWindow): the user started it, so it may hand that right on.
//
// Kernel objects in Local\ and message-only windows are seen only within the session: a copy
// of another user's session neither finds nor answers ours.
#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/single_instance.h"
#include "platform/win32/support.h"

namespace lumoset::platform {
namespace {

constexpr wchar_t kWindowClass[] = L"LumosetDirectoryClaim";
constexpr ULONG_PTR kPresentRequest = 0x4C4D5031;  // "LMP1"
constexpr LRESULT kPresented = 1;
constexpr LRESULT kEnding = 2;
constexpr LRESULT kOther = 3;

std::wstring objectName(const win32::DirectoryIdentity& identity) { return L"lumoset-window-" + identity.hash; }

}  // namespace

// The holder's side: the mutex it owns and the window that answers later copies.
struct DirectoryClaim::Listener {
  Listener(HANDLE mutex, win32::DirectoryIdentity identity) : mutex(mutex), identity(std::move(identity)) {}
  ~Listener() {
    if (window != nullptr) ::PostMessageW(window, WM_CLOSE, 0, 0);
    if (thread.joinable()) thread.join();
    // Released by the thread that claimed it; from any other the closing handle abandons it,
    // which the next copy takes over all the same.
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
  }

  LRESULT answer(const COPYDATASTRUCT& request) const {
    if (request.dwData != kPresentRequest || request.cbData % sizeof(wchar_t) != 0) return 0;
    const std::wstring directory(static_cast<const wchar_t*>(request.lpData), request.cbData / sizeof(wchar_t));
    if (directory != identity.finalPath) return kOther;
    // Windows has no startup-notification id.
    return !handlers.onPresent || handlers.onPresent("") ? kPresented : kEnding;
  }

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    const auto* self = reinterpret_cast<const Listener*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
      case WM_COPYDATA: return self != nullptr ? self->answer(*reinterpret_cast<const COPYDATASTRUCT*>(lParam)) : 0;
      case WM_CLOSE: ::DestroyWindow(window); return 0;
      case WM_DESTROY: ::PostQuitMessage(0); return 0;
      default: return ::DefWindowProcW(window, message, wParam, lParam);
    }
  }

  // On the serving thread: the window, then its messages until it is closed.
  void run(HANDLE ready) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassExW(&windowClass);  // fails harmlessly when a claim before registered it
    window = ::CreateWindowExW(0, kWindowClass, objectName(identity).c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               windowClass.hInstance, this);
    ::SetEvent(ready);
    if (window == nullptr) return;
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  }

  HANDLE mutex;
  win32::DirectoryIdentity identity;
  Handlers handlers;
  HWND window = nullptr;
  std::thread thread;
};

std::unique_ptr<DirectoryClaim> DirectoryClaim::claim(const std::string& directory, const std::string&, int timeoutMs) {
  const auto withState = [](State state, std::string note) {
    return std::unique_ptr<DirectoryClaim>(new DirectoryClaim(state, std::move(note)));
  };
  Result<win32::DirectoryIdentity> identity = win32::directoryIdentity(directory, directory);
  if (!identity) return withState(State::Unclaimed, identity.error().text);
  const std::wstring name = objectName(*identity);
  const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
  if (mutex == nullptr) return withState(State::Unclaimed, "CreateMutex: " + win32::messageOf(::GetLastError()));

  const auto held = [&] {
    std::unique_ptr<DirectoryClaim> claim = withState(State::Held, "");
    claim->listener_ = std::make_shared<Listener>(mutex, std::move(*identity));
    return claim;
  };
  const auto unclaimed = [&](std::string why) {
    ::CloseHandle(mutex);
    return withState(State::Unclaimed, std::move(why));
  };
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const auto msLeft = [&] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<DWORD>(left > 0 ? left : 0);
  };
  // Owns the mutex within `ms`: the directory is free, or its holder ended (abandoned).
  const auto take = [&](DWORD ms) {
    const DWORD waited = ::WaitForSingleObject(mutex, ms);
    return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  };

  for (;;) {
    if (take(0)) return held();
    // Another copy holds the directory. Its window comes a moment after its mutex; a copy
    // that is ending lets go of the mutex soon: both are waited for on the mutex.
    const HWND holder = ::FindWindowExW(HWND_MESSAGE, nullptr, kWindowClass, name.c_str());
    if (holder == nullptr) {
      if (take(msLeft() < 20 ? msLeft() : 20)) return held();
      if (msLeft() == 0) return unclaimed("the copy holding the directory did not answer");
      continue;
    }
    DWORD holderProcess = 0;
    ::GetWindowThreadProcessId(holder, &holderProcess);
    ::AllowSetForegroundWindow(holderProcess);
    COPYDATASTRUCT request{};
    request.dwData = kPresentRequest;
    request.cbData = static_cast<DWORD>(identity->finalPath.size() * sizeof(wchar_t));
    request.lpData = identity->finalPath.data();
    DWORD_PTR reply = 0;
    if (::SendMessageTimeoutW(holder, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&request), SMTO_ABORTIFHUNG,
                              msLeft() > 0 ? msLeft() : 1, &reply) == 0) {
      return unclaimed("the copy holding the directory did not answer");
    }
    switch (static_cast<LRESULT>(reply)) {
      case kPresented: ::CloseHandle(mutex); return withState(State::Forwarded, "");
      case kEnding:
        if (take(msLeft())) return held();
        return unclaimed("the copy holding the directory is ending");
      case kOther: return unclaimed("another directory's claim has the same name");
      default: return unclaimed("the copy holding the directory did not answer");
    }
  }
}

DirectoryClaim::~DirectoryClaim() = default;

void DirectoryClaim::serve(Handlers handlers) {
  if (!listener_ || listener_->thread.joinable()) return;
  Listener* listener = listener_.get();
  listener->handlers = std::move(handlers);
  // Answers from the moment serve returns.
  const HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  listener->thread = std::thread([listener, ready] { listener->run(ready); });
  ::WaitForSingleObject(ready, INFINITE);
  ::CloseHandle(ready);
}

}  // namespace lumoset::platform
