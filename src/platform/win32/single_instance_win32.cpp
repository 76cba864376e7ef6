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
// A link is handed over the same way (link_handover.cpp), but its answer comes when the user
// has chosen, from whatever thread is told then, long after WM_COPYDATA has returned. So the
// requester first makes a named pipe of its own, "\\.\pipe\lumoset-link-<its process
// id>-<16 hex digits>" (one instance, inbound, no remote clients, the default security of its
// token: only its user, SYSTEM and the administrators may write to it), and sends the directory,
// the startup id, the link, its process id and the pipe's digits. The holder builds the pipe's
// name from those numbers (never a path from the request), checks that the requester runs as
// its own user in its own session, opens the pipe and checks that the process serving it is
// the requester; only then does it call onOpen, and it answers kTaken, or kEnding or kOther as
// above. Its reply, "opened" or "declined", is written to the pipe, which is then closed; a
// holder that ends first closes it without a word. The requester checks the holder's user and
// session before it asks, and that the pipe's client is the holder's process before it trusts
// what it reads.
//
// Kernel objects in Local\ and message-only windows are seen only within the session: a copy
// of another user's session neither finds nor answers ours.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/single_instance.h"
#include "platform/win32/support.h"

namespace lumoset::platform {
namespace {

constexpr wchar_t kWindowClass[] = L"LumosetDirectoryClaim";
constexpr ULONG_PTR kPresentRequest = 0x4C4D5031;  // "LMP1"
constexpr ULONG_PTR kOpenRequest = 0x4C4D4F31;     // "LMO1"
constexpr LRESULT kPresented = 1;
constexpr LRESULT kEnding = 2;
constexpr LRESULT kOther = 3;
constexpr LRESULT kTaken = 4;
constexpr std::size_t kMaxRequest = 64 * 1024;
constexpr std::string_view kOpened = "opened";
constexpr std::string_view kDeclined = "declined";

std::wstring objectName(const win32::DirectoryIdentity& identity) { return L"lumoset-window-" + identity.hash; }

class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() {
    if (handle_ != nullptr) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HANDLE handle_;
};

// The user a process runs as (its token's SID), and its session; empty when either cannot be
// told.
struct ProcessOwner {
  std::vector<BYTE> user;
  DWORD session = 0;
};

ProcessOwner ownerOf(DWORD processId) {
  ProcessOwner owner;
  const Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  HANDLE rawToken = nullptr;
  if (!process || !::OpenProcessToken(process.get(), TOKEN_QUERY, &rawToken)) return owner;
  const Handle token(rawToken);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return owner;
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
  if (!::ProcessIdToSessionId(processId, &owner.session)) return owner;
  const auto* bytes = static_cast<const BYTE*>(sid);
  owner.user.assign(bytes, bytes + ::GetLengthSid(sid));
  return owner;
}

// The process runs as this process's user, in this process's session.
bool ourUserAndSession(DWORD processId) {
  static const ProcessOwner self = ownerOf(::GetCurrentProcessId());
  const ProcessOwner other = ownerOf(processId);
  return !self.user.empty() && other.user == self.user && other.session == self.session;
}

// A reply pipe's digits: 16 lower-case hexadecimal ones.
std::string hexDigits(std::uint64_t value) {
  std::string digits(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) digits[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 0xF];
  return digits;
}

// The pipe a requester reads the holder's reply from; the name comes from numbers only.
std::wstring replyPipeName(DWORD processId, std::uint64_t nonce) {
  return L"\\\\.\\pipe\\lumoset-link-" + std::to_wstring(processId) + L"-" + win32::widen(hexDigits(nonce));
}

// A request's fields: UTF-8 texts, each ended by a NUL.
std::string joinFields(const std::vector<std::string>& fields) {
  std::string bytes;
  for (const std::string& field : fields) bytes.append(field).append(1, '\0');
  return bytes;
}

std::vector<std::string> splitFields(std::string_view bytes) {
  std::vector<std::string> fields;
  if (bytes.empty() || bytes.back() != '\0') return fields;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find('\0', start);
    fields.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// A decimal or hexadecimal number written by the requester, all of it digits; false for
// anything else.
template <class Number>
bool parseNumber(const std::string& text, int base, Number& out) {
  if (text.empty() || text.size() > (base == 16 ? 16u : 10u)) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return false;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
  }
  out = static_cast<Number>(value);
  return static_cast<std::uint64_t>(out) == value;
}

// The holder's end of a requester's reply pipe: written once, then closed. Dropped unwritten,
// it closes without a word, which the requester reads as a holder that went away.
class ReplyPipe {
 public:
  explicit ReplyPipe(HANDLE pipe) : pipe_(pipe) {}
  ~ReplyPipe() { close(); }
  ReplyPipe(const ReplyPipe&) = delete;
  ReplyPipe& operator=(const ReplyPipe&) = delete;

  void send(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (pipe_ == nullptr) return;
    DWORD written = 0;
    // Into the pipe's buffer, which the requester reads even after the end closes. Never
    // flushed: that would wait for the requester to read, and the reply may come while it
    // still waits for this holder's answer to its message.
    ::WriteFile(pipe_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    closeLocked();
  }
  void close() {
    std::lock_guard lock(mutex_);
    closeLocked();
  }

 private:
  void closeLocked() {
    if (pipe_ != nullptr) ::CloseHandle(pipe_);
    pipe_ = nullptr;
  }
  std::mutex mutex_;
  HANDLE pipe_;
};

// Opens the pipe the requester named by its process id and digits, checked to be served by
// that process; nothing otherwise.
std::shared_ptr<ReplyPipe> openReplyPipe(DWORD requester, std::uint64_t nonce) {
  const HANDLE pipe = ::CreateFileW(replyPipeName(requester, nonce).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return nullptr;
  auto reply = std::make_shared<ReplyPipe>(pipe);
  ULONG server = 0;
  if (!::GetNamedPipeServerProcessId(pipe, &server) || server != requester) return nullptr;
  return reply;
}

// The requester's end: the pipe it made, waiting for the holder to connect from the moment it
// is made.
class ReplyListener {
 public:
  ReplyListener() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~ReplyListener() {
    if (pending_) {
      ::CancelIoEx(pipe_, &overlapped_);
      DWORD ignored = 0;
      ::GetOverlappedResult(pipe_, &overlapped_, &ignored, TRUE);
    }
    if (pipe_ != nullptr) ::CloseHandle(pipe_);
  }
  ReplyListener(const ReplyListener&) = delete;
  ReplyListener& operator=(const ReplyListener&) = delete;

  // Makes the pipe under fresh digits and starts waiting for its one client; false (and why in
  // error) when it cannot.
  bool listen(std::string& error) {
    static std::atomic<std::uint64_t> count{0};
    for (int attempt = 0; attempt < 8; ++attempt) {
      LARGE_INTEGER now{};
      ::QueryPerformanceCounter(&now);
      nonce_ = (static_cast<std::uint64_t>(now.QuadPart) * 0x9E3779B97F4A7C15ull) ^ (++count << 48) ^
               (static_cast<std::uint64_t>(::GetCurrentThreadId()) << 20);
      // Created by this process's token with its default security: only its user, SYSTEM and
      // the administrators may write to it; no client from another machine.
      pipe_ = ::CreateNamedPipeW(replyPipeName(::GetCurrentProcessId(), nonce_).c_str(),
                                 PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                                 256, 0, nullptr);
      if (pipe_ != INVALID_HANDLE_VALUE) break;
      pipe_ = nullptr;
      const DWORD code = ::GetLastError();
      // Another pipe has the name: other digits.
      if (code != ERROR_ACCESS_DENIED && code != ERROR_PIPE_BUSY) {
        error = "CreateNamedPipe: " + win32::messageOf(code);
        return false;
      }
    }
    if (pipe_ == nullptr || !event_) {
      error = "CreateNamedPipe: no free name";
      return false;
    }
    overlapped_.hEvent = event_.get();
    if (::ConnectNamedPipe(pipe_, &overlapped_)) return true;
    const DWORD code = ::GetLastError();
    if (code == ERROR_PIPE_CONNECTED) return true;
    if (code != ERROR_IO_PENDING) {
      error = "ConnectNamedPipe: " + win32::messageOf(code);
      return false;
    }
    pending_ = true;
    return true;
  }

  std::uint64_t nonce() const { return nonce_; }

  // The holder said it took the link: it has connected by now (its open of the pipe came
  // before its answer), and the client must be the holder's process.
  bool connectedBy(DWORD holder) {
    if (pending_) {
      DWORD ignored = 0;
      if (::WaitForSingleObject(event_.get(), 5000) != WAIT_OBJECT_0) return false;
      pending_ = false;
      if (!::GetOverlappedResult(pipe_, &overlapped_, &ignored, FALSE) && ::GetLastError() != ERROR_PIPE_CONNECTED) {
        return false;
      }
    }
    ULONG client = 0;
    return ::GetNamedPipeClientProcessId(pipe_, &client) && client == holder;
  }

  // Everything the holder writes until it closes its end, at most `limit` bytes; waits as
  // long as that takes.
  std::string readToEnd(std::size_t limit) {
    std::string text;
    char buffer[64];
    for (;;) {
      overlapped_ = OVERLAPPED{};
      overlapped_.hEvent = event_.get();
      DWORD read = 0;
      if (!::ReadFile(pipe_, buffer, sizeof buffer, &read, &overlapped_)) {
        if (::GetLastError() != ERROR_IO_PENDING) break;
        pending_ = true;
        const BOOL done = ::GetOverlappedResult(pipe_, &overlapped_, &read, TRUE);
        pending_ = false;
        if (!done) break;
      } else if (!::GetOverlappedResult(pipe_, &overlapped_, &read, FALSE)) {
        break;
      }
      if (read == 0) break;
      text.append(buffer, read);
      if (text.size() > limit) break;
    }
    return text;
  }

 private:
  Handle event_;
  HANDLE pipe_ = nullptr;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
  std::uint64_t nonce_ = 0;
};

// The holder's message-only window for a directory: found at once, or, while the directory's
// mutex is owned but its window not made yet (a copy that is starting), waited for up to
// timeoutMs. Null when no copy holds the directory; timedOut when one holds it and never
// showed its window.
HWND findHolder(const std::wstring& name, int timeoutMs, bool& timedOut) {
  timedOut = false;
  const ULONGLONG giveUp = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  for (;;) {
    if (const HWND holder = ::FindWindowExW(HWND_MESSAGE, nullptr, kWindowClass, name.c_str())) return holder;
    const Handle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, (L"Local\\" + name).c_str()));
    if (!mutex) return nullptr;
    const DWORD waited = ::WaitForSingleObject(mutex.get(), 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
      ::ReleaseMutex(mutex.get());
      return nullptr;
    }
    if (::GetTickCount64() >= giveUp) {
      timedOut = true;
      return nullptr;
    }
    ::Sleep(20);
  }
}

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
    if (request.dwData == kOpenRequest) return answerOpen(request);
    if (request.dwData != kPresentRequest || request.cbData % sizeof(wchar_t) != 0) return 0;
    const std::wstring directory(static_cast<const wchar_t*>(request.lpData), request.cbData / sizeof(wchar_t));
    if (directory != identity.finalPath) return kOther;
    // Windows has no startup-notification id.
    return !handlers.onPresent || handlers.onPresent("") ? kPresented : kEnding;
  }

  // directory, startup id, link, the requester's process id (decimal), its pipe's digits
  // (hexadecimal), each ended by a NUL. 0 for a request that is not one, or from a requester
  // that is not of this user and session or does not serve the pipe it named.
  LRESULT answerOpen(const COPYDATASTRUCT& request) const {
    if (request.cbData > kMaxRequest || request.lpData == nullptr) return 0;
    const std::vector<std::string> fields =
        splitFields(std::string_view(static_cast<const char*>(request.lpData), request.cbData));
    DWORD requester = 0;
    std::uint64_t nonce = 0;
    if (fields.size() != 5 || !parseNumber(fields[3], 10, requester) || !parseNumber(fields[4], 16, nonce)) return 0;
    if (fields[0] != win32::narrow(identity.finalPath)) return kOther;
    if (!ourUserAndSession(requester)) return 0;
    const std::shared_ptr<ReplyPipe> pipe = openReplyPipe(requester, nonce);
    if (!pipe) return 0;
    auto reply = [pipe](bool opened) { pipe->send(opened ? kOpened : kDeclined); };
    if (!handlers.onOpen || !handlers.onOpen(fields[2], fields[1], reply)) return kEnding;
    return kTaken;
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

DirectoryClaim::HandOver DirectoryClaim::handOverLink(const std::string& directory, const std::string& startupId,
                                                      const std::string& url) {
  // A directory that cannot be opened is held by nobody.
  Result<win32::DirectoryIdentity> identity = win32::directoryIdentity(directory, directory);
  if (!identity) return {LinkOutcome::NoHolder, ""};
  bool starting = false;
  const HWND holder = findHolder(objectName(*identity), 5000, starting);
  if (holder == nullptr) {
    if (starting) return {LinkOutcome::Failed, "the copy holding the directory did not answer"};
    return {LinkOutcome::NoHolder, ""};
  }
  DWORD holderProcess = 0;
  ::GetWindowThreadProcessId(holder, &holderProcess);
  if (!ourUserAndSession(holderProcess)) return {LinkOutcome::Failed, "the directory's claim is held by another user"};

  ReplyListener listener;
  std::string error;
  if (!listener.listen(error)) return {LinkOutcome::Failed, error};
  const std::string request = joinFields({win32::narrow(identity->finalPath), startupId, url,
                                          std::to_string(::GetCurrentProcessId()), hexDigits(listener.nonce())});
  if (request.size() > kMaxRequest) return {LinkOutcome::Failed, "the link is too long to hand over"};

  // The holder shows the picker: let it come to the front.
  ::AllowSetForegroundWindow(holderProcess);
  COPYDATASTRUCT data{};
  data.dwData = kOpenRequest;
  data.cbData = static_cast<DWORD>(request.size());
  data.lpData = const_cast<char*>(request.data());
  DWORD_PTR answer = 0;
  ::SetLastError(ERROR_SUCCESS);
  if (::SendMessageTimeoutW(holder, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 10000,
                            &answer) == 0) {
    // Its window went away in between: the holder ended.
    if (!::IsWindow(holder)) return {LinkOutcome::NoHolder, ""};
    return {LinkOutcome::Failed, "the copy holding the directory did not answer"};
  }
  switch (static_cast<LRESULT>(answer)) {
    case kTaken: break;
    case kEnding: return {LinkOutcome::NoHolder, ""};
    case kOther: return {LinkOutcome::Failed, "another directory's claim has the same name"};
    default: return {LinkOutcome::Failed, "the copy holding the directory did not take the link"};
  }
  if (!listener.connectedBy(holderProcess)) {
    return {LinkOutcome::Failed, "the copy holding the directory did not take the link"};
  }
  // The answer comes when the user has chosen, however long that takes.
  const std::string reply = listener.readToEnd(64);
  if (reply == kOpened) return {LinkOutcome::Opened, ""};
  if (reply == kDeclined) return {LinkOutcome::Declined, ""};
  if (reply.empty()) return {LinkOutcome::Failed, "the copy holding the directory ended before the link was opened"};
  return {LinkOutcome::Failed, "the copy holding the directory did not answer"};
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
