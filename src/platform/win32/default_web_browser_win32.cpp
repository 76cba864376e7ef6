// Lumoset as the default web browser on Windows. The program registers itself for the current
// user as a browser the system can offer (a Progid for links and pages, the browser's
// capabilities, its place among the registered applications); the choice itself belongs to
// the user since Windows 8, who makes it in the system's settings.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "platform/default_web_browser.h"
#include "platform/win32/support.h"
#include "platform/windows_command_line.h"

namespace lumoset::platform {
namespace {

constexpr wchar_t kClients[] = LR"(Software\Clients\StartMenuInternet\)";
constexpr wchar_t kClasses[] = LR"(Software\Classes\)";
constexpr wchar_t kRegistered[] = LR"(Software\RegisteredApplications)";
constexpr wchar_t kUrlChoice[] = LR"(Software\Microsoft\Windows\Shell\Associations\UrlAssociations\)";
constexpr const wchar_t* kSchemes[] = {L"http", L"https"};
constexpr const wchar_t* kPageTypes[] = {L".htm", L".html"};

std::wstring progId(const std::string& id) { return win32::widen(id) + L"URL"; }

class Key {
 public:
  Key() = default;
  ~Key() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

Error registryError(const char* op, const std::wstring& path, LSTATUS status) {
  return win32::stepError(op, win32::narrow(path), static_cast<DWORD>(status));
}

// Sets a text value (the default value for an empty name) of a key of the current user's,
// making the key and those above it.
Result<void> setText(const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  Key key;
  LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE, nullptr, key.out(), nullptr);
  if (status != ERROR_SUCCESS) return fail(registryError("create", path, status));
  status = ::RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) return fail(registryError("write", path, status));
  return {};
}

// A text value, or nothing where the key or the value is missing or is not text.
std::wstring readText(HKEY root, const std::wstring& path, const wchar_t* name) {
  Key key;
  if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS) return {};
  std::wstring buffer(256, L'\0');
  for (;;) {
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    const LSTATUS status =
        ::RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (status == ERROR_MORE_DATA) {
      buffer.assign(size / sizeof(wchar_t) + 1, L'\0');
      continue;
    }
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    buffer.resize(size / sizeof(wchar_t));
    const std::size_t nul = buffer.find(L'\0');
    if (nul != std::wstring::npos) buffer.resize(nul);
    return buffer;
  }
}

bool keyExists(HKEY root, const std::wstring& path) {
  Key key;
  return ::RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, key.out()) == ERROR_SUCCESS;
}

std::wstring programOf(const std::vector<std::string>& command) {
  return command.empty() ? std::wstring() : win32::widen(command.front());
}

// Progids are names of classes, which the registry compares without case.
bool sameProgId(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// The command a class opens with: the user's own classes over the machine's, as
// HKEY_CLASSES_ROOT merges them on Windows. Read from both here, since Wine's
// HKEY_CLASSES_ROOT shows only the machine's.
std::wstring classCommand(const std::wstring& name) {
  const std::wstring path = kClasses + name + LR"(\shell\open\command)";
  if (keyExists(HKEY_CURRENT_USER, path)) return readText(HKEY_CURRENT_USER, path, L"");
  return readText(HKEY_LOCAL_MACHINE, path, L"");
}

}  // namespace

bool findsDesktopEntry(const std::string& id) {
  const std::wstring command = kClients + win32::widen(id) + LR"(\shell\open\command)";
  return keyExists(HKEY_CURRENT_USER, command) || keyExists(HKEY_LOCAL_MACHINE, command);
}

Result<void> registerLinkHandler(const std::string& id, const std::vector<std::string>& command) {
  if (command.empty()) return fail(Error{EINVAL, "register", id, "no program to register"});
  const std::wstring name = win32::widen(id);
  const std::wstring prog = progId(id);
  const std::wstring program = programOf(command);
  const std::wstring icon = L"\"" + program + L"\",0";
  const std::vector<std::string> arguments(command.begin() + 1, command.end());
  const std::wstring windowCommand = win32::widen(joinWindowsCommandLine(command.front(), arguments));
  // The link is one argument after the others; "--" keeps one that begins with a dash from
  // being read as an option.
  std::vector<std::string> openArguments = arguments;
  openArguments.insert(openArguments.end(), {"open", "--"});
  const std::wstring openCommand = win32::widen(joinWindowsCommandLine(command.front(), openArguments)) + LR"( "%1")";

  const std::wstring progKey = kClasses + prog;
  const std::wstring client = kClients + name;
  const std::wstring capabilities = client + LR"(\Capabilities)";
  struct Value {
    std::wstring key;
    const wchar_t* name;
    std::wstring text;
  };
  const std::vector<Value> values = {
      {progKey, L"", L"Lumoset 链接"},
      {progKey + LR"(\DefaultIcon)", L"", icon},
      {progKey + LR"(\Application)", L"ApplicationName", L"Lumoset"},
      {progKey + LR"(\shell\open\command)", L"", openCommand},
      {client, L"", L"Lumoset"},
      {client + LR"(\DefaultIcon)", L"", icon},
      {client + LR"(\shell\open\command)", L"", windowCommand},
      {capabilities, L"ApplicationName", L"Lumoset"},
      {capabilities, L"ApplicationDescription", L"在选定的浏览器实例中打开链接"},
      {capabilities, L"ApplicationIcon", icon},
      {capabilities + LR"(\URLAssociations)", kSchemes[0], prog},
      {capabilities + LR"(\URLAssociations)", kSchemes[1], prog},
      {capabilities + LR"(\FileAssociations)", kPageTypes[0], prog},
      {capabilities + LR"(\FileAssociations)", kPageTypes[1], prog},
      {kRegistered, name.c_str(), capabilities},
  };
  for (const Value& value : values) {
    if (Result<void> set = setText(value.key, value.name, value.text); !set) return set;
  }
  // The shell caches the associations it knows: tell it they changed.
  ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return {};
}

Result<bool> isDefaultWebBrowser(const std::string& id) {
  const std::wstring prog = progId(id);
  const std::wstring ourCommand = readText(HKEY_CURRENT_USER, kClasses + prog + LR"(\shell\open\command)", L"");
  for (const wchar_t* scheme : kSchemes) {
    // The class that opens the scheme's links: the one the user chose, else the scheme's own
    // (Windows before 8). Wine's choice names the scheme's own class.
    const std::wstring choice = std::wstring(kUrlChoice) + scheme + LR"(\UserChoice)";
    const std::wstring opener =
        keyExists(HKEY_CURRENT_USER, choice) ? readText(HKEY_CURRENT_USER, choice, L"ProgId") : std::wstring(scheme);
    if (opener.empty()) return false;
    if (sameProgId(opener, prog)) continue;
    // Another class: ours only when it opens links with our command (as the fallback of
    // makeDefaultWebBrowser makes the scheme's own class do).
    if (ourCommand.empty() || classCommand(opener) != ourCommand) return false;
  }
  return true;
}

Result<void> makeDefaultWebBrowser(const std::string& id) {
  const std::wstring page = L"ms-settings:defaultapps?registeredAppUser=" + win32::widen(id);
  const HINSTANCE opened = ::ShellExecuteW(nullptr, L"open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(opened) > 32) return {};
  // No settings page for it: the user's own classes for the two schemes take the links.
  const std::wstring prog = progId(id);
  const std::wstring command = readText(HKEY_CURRENT_USER, kClasses + prog + LR"(\shell\open\command)", L"");
  if (command.empty()) return fail(Error{ENOENT, "open", id, "the browser " + id + " is not registered"});
  for (const wchar_t* scheme : kSchemes) {
    const std::wstring key = kClasses + std::wstring(scheme);
    if (Result<void> set = setText(key, L"URL Protocol", L""); !set) return set;
    if (Result<void> set = setText(key + LR"(\shell\open\command)", L"", command); !set) return set;
  }
  ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return {};
}

}  // namespace lumoset::platform
