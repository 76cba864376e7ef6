// Shortcuts on Windows: the shell's IShellLinkW and IPersistFile, on a thread of their own that
// enters a single-threaded apartment as the shell wants it, whatever apartment the caller's
// thread has entered; UTF-8 in and out (win32/support.h).
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "platform/shortcut.h"
#include "platform/win32/support.h"
#include "platform/windows_command_line.h"

namespace lumoset::platform {

namespace {

using win32::narrow;
using win32::widen;

// Longer than any value a shell link holds (its strings are counted in 16 bits).
constexpr int kTextLimit = 65536;

// A COM interface pointer, released when it goes.
template <class Interface>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  Interface* operator->() const { return pointer_; }
  void** out() { return reinterpret_cast<void**>(&pointer_); }

 private:
  Interface* pointer_ = nullptr;
};

// The Error of a shell step that failed with hr: "shortcut <path>: <step>: <reason> (0x...)".
Error shellError(std::string_view step, const std::string& path, HRESULT hr) {
  const auto code = static_cast<unsigned long>(hr);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", code);
  Error error;
  error.err = HRESULT_FACILITY(hr) == FACILITY_WIN32 ? win32::errnoOf(HRESULT_CODE(hr)) : EIO;
  error.op = "shortcut";
  error.path = path;
  error.text = "shortcut " + path + ": " + std::string(step) + ": " + win32::messageOf(code) + " (" + hex + ")";
  return error;
}

// Runs work on a thread of its own in a single-threaded apartment, and answers its result.
template <class T>
Result<T> inShellApartment(const std::string& path, const std::function<Result<T>()>& work) {
  std::optional<Result<T>> outcome;
  std::thread([&] {
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(com)) {
      outcome.emplace(fail(shellError("enter the shell's apartment", path, com)));
      return;
    }
    outcome.emplace(work());
    ::CoUninitialize();
  }).join();
  return std::move(*outcome);
}

// A shell link object, and its file interface.
struct Link {
  ComRef<IShellLinkW> link;
  ComRef<IPersistFile> file;
};

Result<void> makeLink(Link& made, const std::string& path) {
  HRESULT hr = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, made.link.out());
  if (SUCCEEDED(hr)) hr = made.link->QueryInterface(IID_IPersistFile, made.file.out());
  if (FAILED(hr)) return fail(shellError("make a shell link", path, hr));
  return {};
}

// The arguments as one command line tail, each quoted by the C run time's rule.
std::wstring argumentLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line.push_back(' ');
    line += quoteWindowsArgument(argument);
  }
  return widen(line);
}

// A command line tail split again: after a stand-in program, so that the first argument is
// read by the arguments' rule and not by the program name's.
std::vector<std::string> splitArguments(const std::wstring& line) {
  std::vector<std::string> out;
  if (line.find_first_not_of(L" \t") == std::wstring::npos) return out;
  const std::wstring whole = L"x " + line;
  int count = 0;
  LPWSTR* argv = ::CommandLineToArgvW(whole.c_str(), &count);
  if (argv == nullptr) return out;
  for (int i = 1; i < count; ++i) out.push_back(narrow(argv[i]));
  ::LocalFree(argv);
  return out;
}

Result<void> saveLink(const std::string& path, const std::wstring& saveAs, const Shortcut& shortcut) {
  Link made;
  if (Result<void> ok = makeLink(made, path); !ok) return ok;
  const std::wstring icon = widen(shortcut.iconFile.empty() ? shortcut.target : shortcut.iconFile);
  const std::pair<const char*, HRESULT> steps[] = {
      {"set the target", made.link->SetPath(widen(shortcut.target).c_str())},
      {"set the arguments", made.link->SetArguments(argumentLine(shortcut.arguments).c_str())},
      {"set the working directory", made.link->SetWorkingDirectory(widen(shortcut.workingDirectory).c_str())},
      {"set the description", made.link->SetDescription(widen(shortcut.description).c_str())},
      {"set the icon", made.link->SetIconLocation(icon.c_str(), shortcut.iconIndex)},
  };
  for (const auto& [step, hr] : steps) {
    if (FAILED(hr)) return fail(shellError(step, path, hr));
  }
  if (const HRESULT hr = made.file->Save(saveAs.c_str(), TRUE); FAILED(hr)) {
    return fail(shellError("save", path, hr));
  }
  return {};
}

Result<Shortcut> loadLink(const std::string& path) {
  Link made;
  if (Result<void> ok = makeLink(made, path); !ok) return fail(ok.error());
  if (const HRESULT hr = made.file->Load(widen(path).c_str(), STGM_READ); FAILED(hr)) {
    return fail(shellError("load", path, hr));
  }
  std::wstring text(kTextLimit, L'\0');
  const auto read = [&text]() {
    text.back() = L'\0';
    return std::wstring(text.c_str());
  };
  Shortcut shortcut;
  WIN32_FIND_DATAW found{};
  if (SUCCEEDED(made.link->GetPath(text.data(), kTextLimit, &found, SLGP_RAWPATH))) shortcut.target = narrow(read());
  if (SUCCEEDED(made.link->GetArguments(text.data(), kTextLimit))) shortcut.arguments = splitArguments(read());
  if (SUCCEEDED(made.link->GetWorkingDirectory(text.data(), kTextLimit))) shortcut.workingDirectory = narrow(read());
  if (SUCCEEDED(made.link->GetDescription(text.data(), kTextLimit))) shortcut.description = narrow(read());
  int index = 0;
  if (SUCCEEDED(made.link->GetIconLocation(text.data(), kTextLimit, &index))) {
    shortcut.iconFile = narrow(read());
    shortcut.iconIndex = index;
  }
  return shortcut;
}

}  // namespace

Result<void> writeShortcut(const std::string& path, const Shortcut& shortcut) {
  // The shell takes plain paths; the rename takes the long form.
  const std::string temporary = path + ".tmp";
  Result<void> saved = inShellApartment<void>(path, [&]() { return saveLink(path, widen(temporary), shortcut); });
  if (!saved) {
    ::DeleteFileW(win32::filePath(temporary).c_str());
    return saved;
  }
  if (!::MoveFileExW(win32::filePath(temporary).c_str(), win32::filePath(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = ::GetLastError();
    ::DeleteFileW(win32::filePath(temporary).c_str());
    return fail(win32::stepError("rename", path, code));
  }
  return {};
}

Result<Shortcut> readShortcut(const std::string& path) {
  return inShellApartment<Shortcut>(path, [&]() { return loadLink(path); });
}

}  // namespace lumoset::platform
