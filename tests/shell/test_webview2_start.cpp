// The WebView2 window's start under Wine: the runtime found and its environment opened, or the
// start ended with the text that tells the user to install the runtime, against the stand-in
// runtime DLL (support/fake_webview2_runtime.cpp); and the built lumoset.exe run without a
// runtime, which must say so and end with status 1, never crash or open an empty window; and
// its `open` of a link no rule places, handed to the copy holding its working directory (here
// the test), or shown in a picker of its own, which without a runtime it cannot.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "platform/single_instance.h"
#include "platform/win32/support.h"
#include "shell/webview2/runtime_check.h"
#include "support/sandbox.h"

namespace lumoset::shell::webview2 {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testsupport::readText;
using testsupport::u8string;
namespace fs = std::filesystem;

fs::path besideTests(const fs::path& relative) {
  return (testsupport::thisProgram().parent_path() / relative).lexically_normal();
}

// What the start was told: the failures' texts, the environments' browser versions.
struct Told {
  std::vector<std::string> failures;
  std::vector<std::wstring> versions;
};

Told openIn(const fs::path& dataFolder) {
  Told told;
  openEnvironment(
      dataFolder.wstring(),
      [&](ICoreWebView2Environment* environment) {
        LPWSTR version = nullptr;
        if (SUCCEEDED(environment->get_BrowserVersionString(&version)) && version) told.versions.push_back(version);
        ::CoTaskMemFree(version);
      },
      [&](const std::string& text) { told.failures.push_back(text); });
  return told;
}

// The program run to its end in the working directory, with its standard output and error
// in files, and the text of a message box it shows (read, then closed with its OK button).
// Without a display the system shows none.
struct ProgramRun {
  DWORD status = 0;
  std::string out;
  std::string err;
  std::vector<std::string> boxes;
};

class WebView2Start : public testsupport::SandboxTest {
 protected:
  WebView2Start() {
    // Kept for the end of the test, and unset: the stand-in runtime starts.
    sandbox.setText("LUMOSET_FAKE_WEBVIEW2_FAILURE", "");
    testsupport::unsetEnv("LUMOSET_FAKE_WEBVIEW2_FAILURE");
    sandbox.set("LUMOSET_FAKE_WEBVIEW2_RECORD", root() / "record.txt");
    // A fixed-version folder the user named is the one used, or none: here none, whatever
    // this machine has installed.
    fs::create_directories(root() / "no runtime");
    sandbox.set("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", root() / "no runtime");
  }

  // A runtime folder holding the stand-in DLL where the runtime keeps its own.
  fs::path installRuntime(const std::string& name) {
    const fs::path folder = root() / name;
    fs::create_directories(folder / "EBWebView" / "x64");
    fs::copy_file(besideTests(LUMOSET_FAKE_WEBVIEW2_RUNTIME),
                  folder / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll");
    return folder;
  }

  ProgramRun run(const std::vector<std::wstring>& args) {
    ProgramRun result;
    const fs::path program = besideTests(LUMOSET_PROGRAM_FROM_TESTS);
    std::wstring commandLine = L"\"" + program.wstring() + L"\"";
    for (const std::wstring& arg : args) commandLine += L" " + arg;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const fs::path outPath = root() / "out.txt", errPath = root() / "err.txt";
    const HANDLE out =
        ::CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    const HANDLE err =
        ::CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          work().c_str(), &startup, &process);
    ::CloseHandle(out);
    ::CloseHandle(err);
    if (!started) {
      ADD_FAILURE() << "cannot start " << u8string(program) << ": error " << ::GetLastError();
      return result;
    }
    // A program that hangs fails the test rather than holding the run.
    const ULONGLONG giveUp = ::GetTickCount64() + 60000;
    while (::WaitForSingleObject(process.hProcess, 50) == WAIT_TIMEOUT) {
      if (::GetTickCount64() > giveUp) {
        ::TerminateProcess(process.hProcess, 99);
        ADD_FAILURE() << "the program did not end";
        break;
      }
      closeMessageBoxesOf(process.dwProcessId, result.boxes);
    }
    ::GetExitCodeProcess(process.hProcess, &result.status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    result.out = readText(outPath);
    result.err = readText(errPath);
    return result;
  }

 private:
  static void closeMessageBoxesOf(DWORD processId, std::vector<std::string>& texts) {
    for (HWND box = ::FindWindowExW(nullptr, nullptr, L"#32770", nullptr); box != nullptr;
         box = ::FindWindowExW(nullptr, box, L"#32770", nullptr)) {
      DWORD owner = 0;
      ::GetWindowThreadProcessId(box, &owner);
      if (owner != processId || !::IsWindowVisible(box)) continue;
      wchar_t text[4096] = {};
      ::GetDlgItemTextW(box, 0xFFFF, text, 4096);  // a message box's text is its static 0xFFFF
      texts.push_back(u8string(fs::path(text)));
      ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
  }
};

TEST_F(WebView2Start, TheRuntimesEnvironmentOrTheTextThatEndsTheStart) {
  // No runtime at all: the missing runtime's text, as it stands.
  Told told = openIn(root() / "data");
  EXPECT_THAT(told.failures, ElementsAre(std::string(kMissingRuntimeText)));
  EXPECT_THAT(told.versions, IsEmpty());
  EXPECT_FALSE(fs::exists(root() / "record.txt"));

  // A runtime whose DLL is no program: the same text, with the code of what went wrong.
  fs::create_directories(root() / "broken" / "EBWebView" / "x64");
  testsupport::writeText(root() / "broken" / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll", "not a program");
  sandbox.set("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", root() / "broken");
  told = openIn(root() / "data");
  ASSERT_EQ(told.failures.size(), 1u);
  EXPECT_THAT(told.failures[0], StartsWith(std::string(kMissingRuntimeText) + "\n\n（错误代码 0x8007"));
  EXPECT_THAT(told.versions, IsEmpty());

  // A runtime that answers its environment with an error.
  sandbox.set("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", installRuntime("failing"));
  sandbox.setText("LUMOSET_FAKE_WEBVIEW2_FAILURE", "80004005");
  told = openIn(root() / "data");
  EXPECT_THAT(told.failures, ElementsAre(std::string(kMissingRuntimeText) + "\n\n（错误代码 0x80004005）"));
  EXPECT_EQ(runtimeFailureText(E_FAIL), told.failures.at(0));
  EXPECT_THAT(told.versions, IsEmpty());

  // A runtime that starts: its environment, with the web view's data where the window keeps it.
  testsupport::unsetEnv("LUMOSET_FAKE_WEBVIEW2_FAILURE");
  const fs::path dataFolder = root() / "本地" / "Lumoset" / "WebView2";
  told = openIn(dataFolder);
  EXPECT_THAT(told.failures, IsEmpty());
  EXPECT_THAT(told.versions, ElementsAre(L"fake-webview2 1.0"));
  EXPECT_THAT(readText(root() / "record.txt"), HasSubstr("userDataFolder=" + u8string(dataFolder) + "\n"));
}

TEST_F(WebView2Start, TheProgramWithoutARuntimeSaysSoAndEndsWithStatus1) {
  // Its standard streams work where they are handed to it, though it is a GUI program.
  const ProgramRun version = run({L"--version"});
  EXPECT_EQ(version.status, 0u);
  EXPECT_THAT(version.out, StartsWith("lumoset "));
  EXPECT_THAT(version.boxes, IsEmpty());

  const ProgramRun start = run({});
  EXPECT_EQ(start.status, 1u);
  EXPECT_EQ(start.err, "Error: " + std::string(kMissingRuntimeText) + "\n");
  // Where there is a display, the message box said the same.
  for (const std::string& box : start.boxes) EXPECT_EQ(box, kMissingRuntimeText);
}

TEST_F(WebView2Start, OpenHandsALinkToTheCopyHoldingItsDirectoryAndEndsWithTheUsersChoice) {
  const std::string url = "https://例子.测试/路径?q=%22x%22&r=1";
  // The directory holds data, as one a window is open in does.
  fs::create_directories(work() / "data");
  // This process holds the directory, as the window would, and answers as its user chooses.
  std::unique_ptr<platform::DirectoryClaim> holder = platform::DirectoryClaim::claim(u8string(work()), "");
  ASSERT_EQ(holder->state(), platform::DirectoryClaim::State::Held) << holder->note();
  std::mutex mutex;
  std::vector<std::string> offered;
  bool choice = false;
  holder->serve({[](const std::string&) { return true; },
                 [&](const std::string& link, const std::string&, std::function<void(bool)> reply) {
                   std::lock_guard lock(mutex);
                   offered.push_back(link);
                   reply(choice);
                   return true;
                 }});
  for (const bool opened : {true, false}) {
    SCOPED_TRACE(opened ? "opened" : "declined");
    {
      std::lock_guard lock(mutex);
      choice = opened;
    }
    const ProgramRun handed = run({L"open", platform::win32::widen(url)});
    EXPECT_EQ(handed.status, opened ? 0u : 1u);
    EXPECT_EQ(handed.err, opened ? "" : std::string(kLinkNotOpened) + "\n");
    EXPECT_THAT(handed.boxes, IsEmpty());
  }
  {
    std::lock_guard lock(mutex);
    EXPECT_THAT(offered, ElementsAre(url, url));
  }

  // Without a holder the command shows its own picker, which needs the runtime. (Last: the
  // first window of a Wine prefix keeps the program's output files open.)
  holder.reset();
  const ProgramRun alone = run({L"open", platform::win32::widen(url)});
  EXPECT_EQ(alone.status, 1u);
  EXPECT_EQ(alone.err, std::string(kNoInstanceChosen) + "\nError: " + std::string(kMissingRuntimeText) + "\n");
}

}  // namespace
}  // namespace lumoset::shell::webview2
