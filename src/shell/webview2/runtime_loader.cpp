#include "shell/webview2/runtime_loader.h"

#include <vector>

namespace lumoset::shell::webview2 {
namespace {

// The export of EmbeddedBrowserWebView.dll that makes an environment: whether to join a
// browser process already running for the same data folder, the kind of runtime (installed
// Evergreen or fixed version), the data folder, the options (none), and the handler.
using CreateEnvironmentFn = HRESULT(STDAPICALLTYPE*)(
    bool checkRunningInstance, int runtimeType, PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
constexpr char kCreateEnvironmentExport[] = "CreateWebViewEnvironmentWithOptionsInternal";
constexpr int kInstalledRuntime = 0;
constexpr int kFixedVersionRuntime = 1;

bool isFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring withoutTrailingSeparators(std::wstring path) {
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

// A text value of the key (REG_SZ, or REG_EXPAND_SZ expanded), or nullopt.
std::optional<std::wstring> registryText(HKEY root, const wchar_t* subkey, const wchar_t* name, REGSAM view) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, subkey, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return std::nullopt;
  std::optional<std::wstring> text;
  DWORD type = 0;
  DWORD size = 0;
  if (::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
    std::vector<wchar_t> value(size / sizeof(wchar_t) + 1, L'\0');
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) == ERROR_SUCCESS) {
      std::wstring read(value.data());
      if (type == REG_EXPAND_SZ) {
        const DWORD needed = ::ExpandEnvironmentStringsW(read.c_str(), nullptr, 0);
        std::vector<wchar_t> expanded(needed + 1, L'\0');
        if (needed > 0 && ::ExpandEnvironmentStringsW(read.c_str(), expanded.data(), needed) > 0)
          read = expanded.data();
      }
      text = read;
    }
  }
  ::RegCloseKey(key);
  return text;
}

std::optional<Runtime> runtimeIn(const std::wstring& folder, bool fixedVersion) {
  if (folder.empty()) return std::nullopt;
  Runtime runtime{withoutTrailingSeparators(folder), {}, fixedVersion};
  runtime.dll = runtimeDll(runtime.folder);
  if (!isFile(runtime.dll)) return std::nullopt;
  return runtime;
}

}  // namespace

std::wstring runtimeDll(const std::wstring& folder) {
  return withoutTrailingSeparators(folder) + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
}

std::optional<Runtime> findRuntime() {
  wchar_t fixed[32768];
  const DWORD length = ::GetEnvironmentVariableW(kFixedRuntimeVariable, fixed, 32768);
  if (length > 0 && length < 32768) {
    // A folder the user named is the one used, or none: another would be a surprise.
    return runtimeIn(std::wstring(fixed, length), true);
  }
  const struct {
    HKEY root;
    REGSAM view;
  } places[] = {
      {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY},
      {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY},
      {HKEY_CURRENT_USER, 0},
  };
  for (const auto& place : places) {
    if (const auto folder = registryText(place.root, kRuntimeClientState, L"EBWebView", place.view)) {
      if (auto runtime = runtimeIn(*folder, false)) return runtime;
    }
  }
  return std::nullopt;
}

HRESULT createEnvironment(const Runtime& runtime, const std::wstring& userDataFolder,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // The DLL's own folder first for what it loads beside itself.
  HMODULE dll = ::LoadLibraryExW(runtime.dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (dll == nullptr) return HRESULT_FROM_WIN32(::GetLastError());
  // The DLL stays loaded for the life of the program: the environment lives in it.
  const auto create =
      reinterpret_cast<CreateEnvironmentFn>(reinterpret_cast<void*>(::GetProcAddress(dll, kCreateEnvironmentExport)));
  if (create == nullptr) return HRESULT_FROM_WIN32(::GetLastError());
  return create(true, runtime.fixedVersion ? kFixedVersionRuntime : kInstalledRuntime, userDataFolder.c_str(), nullptr,
                handler);
}

}  // namespace lumoset::shell::webview2
