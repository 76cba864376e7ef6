// A stand-in for the WebView2 runtime's EmbeddedBrowserWebView.dll in the tests of the loader:
// its one export writes how it was called into the file LUMOSET_FAKE_WEBVIEW2_RECORD
// ("checkRunningInstance=<0|1>", "runtimeType=<n>", "userDataFolder=<UTF-8>", "options=<0|1>",
// a line each) and calls the handler back at once with S_OK and an environment of its own,
// whose browser version is "fake-webview2 1.0" and which does nothing else. When
// LUMOSET_FAKE_WEBVIEW2_FAILURE holds an HRESULT (hexadecimal), the handler is told that
// error and no environment instead, as a runtime that cannot start tells it.
#include <windows.h>

#include <cwchar>
#include <string>

#include "WebView2.h"

namespace {

class FakeEnvironment final : public ICoreWebView2Environment {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_ICoreWebView2Environment) {
      *out = static_cast<ICoreWebView2Environment*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2Controller(HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR,
                                                      ICoreWebView2WebResourceResponse**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    constexpr wchar_t kVersion[] = L"fake-webview2 1.0";
    *version = static_cast<LPWSTR>(::CoTaskMemAlloc(sizeof kVersion));
    if (*version == nullptr) return E_OUTOFMEMORY;
    ::memcpy(*version, kVersion, sizeof kVersion);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                                                           EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override { return E_NOTIMPL; }

 private:
  ULONG references_ = 1;
};

std::string utf8(const wchar_t* text) {
  if (text == nullptr) return "(null)";
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool checkRunningInstance, int runtimeType, PCWSTR userDataFolder,
                                                IUnknown* environmentOptions,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  wchar_t record[32768];
  const DWORD length = ::GetEnvironmentVariableW(L"LUMOSET_FAKE_WEBVIEW2_RECORD", record, 32768);
  if (length > 0 && length < 32768) {
    const std::string text = "checkRunningInstance=" + std::to_string(checkRunningInstance ? 1 : 0) +
                             "\nruntimeType=" + std::to_string(runtimeType) +
                             "\nuserDataFolder=" + utf8(userDataFolder) +
                             "\noptions=" + std::to_string(environmentOptions ? 1 : 0) + "\n";
    const HANDLE file = ::CreateFileW(record, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
      ::CloseHandle(file);
    }
  }
  if (handler == nullptr) return E_POINTER;
  wchar_t failure[32];
  const DWORD failureLength = ::GetEnvironmentVariableW(L"LUMOSET_FAKE_WEBVIEW2_FAILURE", failure, 32);
  if (failureLength > 0 && failureLength < 32) {
    handler->Invoke(static_cast<HRESULT>(std::wcstoul(failure, nullptr, 16)), nullptr);
    return S_OK;
  }
  auto* environment = new FakeEnvironment();
  handler->Invoke(S_OK, environment);
  environment->Release();
  return S_OK;
}
