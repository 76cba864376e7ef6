// The default browser on Windows: the Progid of the user's choice for .html, then the
// command registered for that Progid, both read from the registry with the right to query
// values only.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/browser_lookup.h"
#include "platform/win32/support.h"

namespace lumoset::platform {
namespace {

constexpr char kUserChoice[] = R"(Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.html\UserChoice)";
constexpr char kCommandSuffix[] = R"(\shell\open\command)";

Failed<ErrorOf<LookupStep>> lookupFailure(LookupStep step, std::string subject, DWORD code) {
  Error error;
  error.err = win32::errnoOf(code);
  error.text = (subject.empty() ? "" : subject + ": ") + win32::messageOf(code);
  error.path = std::move(subject);
  return fail(step, std::move(error));
}

// A value of another type than a text: known only by its text.
Failed<ErrorOf<LookupStep>> unexpectedType() {
  Error error;
  error.text = "unexpected key value type";
  return fail(LookupStep::Read, std::move(error));
}

// Reads a text value (REG_SZ, or REG_EXPAND_SZ as stored, not expanded) of an open key; the
// empty name reads the key's default value. The text ends at its first NUL.
LookupResult readText(HKEY key, const wchar_t* name) {
  std::wstring buffer;
  for (;;) {
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    const LSTATUS status = ::RegQueryValueExW(key, name, nullptr, &type,
                                              buffer.empty() ? nullptr : reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (status == ERROR_MORE_DATA || (status == ERROR_SUCCESS && buffer.empty() && size > 0)) {
      buffer.assign(size / sizeof(wchar_t) + 1, L'\0');
      continue;
    }
    if (status != ERROR_SUCCESS) return lookupFailure(LookupStep::Read, "", static_cast<DWORD>(status));
    if (type != REG_SZ && type != REG_EXPAND_SZ) return unexpectedType();
    buffer.resize(std::min<std::size_t>(buffer.size(), size / sizeof(wchar_t)));
    const std::size_t nul = buffer.find(L'\0');
    if (nul != std::wstring::npos) buffer.resize(nul);
    return win32::narrow(buffer);
  }
}

class RegistryLookup final : public BrowserLookup {
 public:
  ~RegistryLookup() override {
    // The command's key first, then the user's choice.
    if (command_ != nullptr) ::RegCloseKey(command_);
    if (userChoice_ != nullptr) ::RegCloseKey(userChoice_);
  }

  LookupResult defaultId() override {
    const LSTATUS opened =
        ::RegOpenKeyExW(HKEY_CURRENT_USER, win32::widen(kUserChoice).c_str(), 0, KEY_QUERY_VALUE, &userChoice_);
    if (opened != ERROR_SUCCESS) {
      userChoice_ = nullptr;
      return lookupFailure(LookupStep::Open, kUserChoice, static_cast<DWORD>(opened));
    }
    return readText(userChoice_, L"Progid");
  }

  LookupResult command(const std::string& id) override {
    const std::string path = id + kCommandSuffix;
    const LSTATUS opened =
        ::RegOpenKeyExW(HKEY_CLASSES_ROOT, win32::widen(path).c_str(), 0, KEY_QUERY_VALUE, &command_);
    if (opened != ERROR_SUCCESS) {
      command_ = nullptr;
      return lookupFailure(LookupStep::Open, path, static_cast<DWORD>(opened));
    }
    return readText(command_, L"");
  }

  // A registered command names its program by its path: the token is the path.

 private:
  HKEY userChoice_ = nullptr;
  HKEY command_ = nullptr;
};

}  // namespace

std::unique_ptr<BrowserLookup> makeBrowserLookup() { return std::make_unique<RegistryLookup>(); }

}  // namespace lumoset::platform
