// Finding the WebView2 runtime and creating its environment without Microsoft's loader: a
// runtime folder of the test's own holding a stand-in EmbeddedBrowserWebView.dll
// (support/fake_webview2_runtime.cpp), named by the fixed-version variable or by the
// Evergreen runtime's registry value, which the test writes for the current user (and removes).
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/webview2/runtime_loader.h"
#include "support/sandbox.h"

namespace lumoset::shell::webview2 {
namespace {

using testsupport::readText;
using testsupport::u8string;
namespace fs = std::filesystem;

// Keeps what the runtime's environment handler was told.
class CompletedHandler final : public ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
 public:
  // Hands out this object for the two interfaces it implements. Any other request gets a null
  // pointer along with the error, as COM requires.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The handler lives on the test's stack, so the counts are constant and nothing is deleted. It
  // has to stay in scope until the environment has been created.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, ICoreWebView2Environment* environment) override {
    called = true;
    result = error;
    if (environment) {
      LPWSTR text = nullptr;
      // The version string is allocated for the caller, so it is copied into the member and then
      // freed. A null environment, as after a failure, leaves the version empty.
      if (SUCCEEDED(environment->get_BrowserVersionString(&text)) && text) {
        version = text;
        ::CoTaskMemFree(text);
      }
    }
    return S_OK;
  }
  bool called = false;
  // Starts as a failure, so a test that finds S_OK knows that Invoke stored it.
  HRESULT result = E_FAIL;
  std::wstring version;
};

// The Evergreen runtime's registry value for the current user, removed again at the end.
class RuntimeKey {
 public:
  // Writes the folder as a REG_SZ value, whose size is given in bytes and includes the closing
  // null: a folder of 10 characters takes (10 + 1) * 2 = 22 bytes.
  explicit RuntimeKey(const std::wstring& folder) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kRuntimeClientState, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
      // Stops the test at once, since without the key the lookup would be tested against the wrong
      // state.
      throw std::runtime_error("cannot write the runtime's key");
    }
    ::RegSetValueExW(key, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                     static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
  }
  ~RuntimeKey() { ::RegDeleteTreeW(HKEY_CURRENT_USER, kRuntimeClientState); }
  // One object stands for one key. A copy that went out of scope would remove the key while the
  // other still relied on it.
  RuntimeKey(const RuntimeKey&) = delete;
  RuntimeKey& operator=(const RuntimeKey&) = delete;
};

class RuntimeLoader : public testsupport::SandboxTest {
 protected:
  RuntimeLoader() {
    sandbox.setText("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "");
    // Leaves the variable absent and not just empty, so a test starts from the registry lookup
    // unless it names a folder itself.
    testsupport::unsetEnv("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
    sandbox.set("LUMOSET_FAKE_WEBVIEW2_RECORD", root() / "record.txt");
  }
  // A runtime folder holding the stand-in DLL where the runtime keeps its own.
  fs::path installRuntime(const std::string& name) {
    const fs::path folder = root() / name;
    fs::create_directories(folder / "EBWebView" / "x64");
    fs::copy_file(testsupport::besideThisProgram(LUMOSET_FAKE_WEBVIEW2_RUNTIME),
                  folder / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll");
    return folder;
  }
};

TEST_F(RuntimeLoader, NoRuntimeIsFoundWhereNoneIsInstalledOrItsDllIsMissing) {
  EXPECT_FALSE(findRuntime().has_value());
  const fs::path empty = root() / "empty runtime";
  fs::create_directories(empty / "EBWebView" / "x64");
  {
    // The registry names a folder that exists but holds no DLL. The inner block removes this key
    // before the next one is written.
    RuntimeKey key(empty.wstring());
    EXPECT_FALSE(findRuntime().has_value());
  }
  // A fixed-version folder the user named is the one used, or none.
  const fs::path installed = installRuntime("installed");
  RuntimeKey key(installed.wstring());
  // The registry still names a complete runtime here, so finding none shows that the variable's
  // folder is not passed over in favour of it.
  sandbox.set("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", empty);
  EXPECT_FALSE(findRuntime().has_value());
}

TEST_F(RuntimeLoader, TheEvergreenRuntimeOfTheRegistryCreatesTheEnvironment) {
  const fs::path folder = installRuntime("Application\\120.0.2210.91");
  // The registry value ends in a backslash, and the folder found is expected without it, so that
  // the DLL's path is joined with a single separator.
  RuntimeKey key(folder.wstring() + L"\\");
  const std::optional<Runtime> runtime = findRuntime();
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->folder, folder.wstring());
  EXPECT_EQ(runtime->dll, (folder / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll").wstring());
  EXPECT_FALSE(runtime->fixedVersion);

  CompletedHandler handler;
  // A space and characters outside ASCII show that the path reaches the runtime unchanged. The
  // record holds it as UTF-8.
  const fs::path userData = root() / "用户 数据";
  ASSERT_EQ(createEnvironment(*runtime, userData.wstring(), &handler), S_OK);
  EXPECT_TRUE(handler.called);
  EXPECT_EQ(handler.result, S_OK);
  EXPECT_EQ(handler.version, L"fake-webview2 1.0");
  EXPECT_EQ(readText(root() / "record.txt"),
            "checkRunningInstance=1\nruntimeType=0\nuserDataFolder=" + u8string(userData) + "\noptions=0\n");
}

TEST_F(RuntimeLoader, AFixedVersionRuntimeNamedByTheVariableComesFirst) {
  const fs::path evergreen = installRuntime("evergreen");
  RuntimeKey key(evergreen.wstring());
  const fs::path fixed = installRuntime("fixed");
  // Both sources now name a complete runtime, so the result shows which of them has priority.
  sandbox.set("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", fixed);
  const std::optional<Runtime> runtime = findRuntime();
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->folder, fixed.wstring());
  EXPECT_TRUE(runtime->fixedVersion);
  CompletedHandler handler;
  ASSERT_EQ(createEnvironment(*runtime, (root() / "data").wstring(), &handler), S_OK);
  EXPECT_TRUE(handler.called);
  // The runtime is told which kind it is: 1 for a fixed version, against 0 for the registry's
  // runtime in the test above.
  EXPECT_NE(readText(root() / "record.txt").find("runtimeType=1\n"), std::string::npos);
}

TEST_F(RuntimeLoader, ADllThatCannotBeLoadedIsAFailureNotACrash) {
  const fs::path folder = root() / "broken";
  fs::create_directories(folder / "EBWebView" / "x64");
  testsupport::writeText(folder / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll", "not a program");
  sandbox.set("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", folder);
  // The lookup succeeds because the file is there; its content matters when createEnvironment
  // tries to load it. The failure comes back as the return value, and the handler is not called.
  const std::optional<Runtime> runtime = findRuntime();
  ASSERT_TRUE(runtime);
  CompletedHandler handler;
  EXPECT_TRUE(FAILED(createEnvironment(*runtime, (root() / "data").wstring(), &handler)));
  EXPECT_FALSE(handler.called);
}

}  // namespace
}  // namespace lumoset::shell::webview2
