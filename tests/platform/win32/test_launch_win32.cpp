// Windows: starting a program that lives on its own. The started program sees exactly the
// intended argument vector (CommandLineToArgvW of its command line, the C run time's split)
// for awkward paths and arguments; it keeps running on its own; and what is no program gives
// the documented error values.
#include <windows.h>

#include <gtest/gtest.h>

#include "home/home_event.h"
#include "platform/environment.h"
#include "platform/launch.h"
#include "platform/windows_command_line.h"
#include "service/answers.h"
#include "support/fake_browser.h"

namespace lumoset {
namespace {

using platform::launchDetached;
using testsupport::Sandbox;
using testsupport::u8path;
using testsupport::u8string;
using testsupport::waitForRecord;
namespace fs = std::filesystem;

class Launch : public ::testing::Test {
 protected:
  Launch() {
    record_ = sandbox_.root() / "record";
    sandbox_.set("LUMOSET_FAKE_RECORD", record_);
  }

  fs::path install(const std::string& relative) {
    const fs::path browser = sandbox_.root() / u8path(relative);
    testsupport::installFakeBrowser(browser);
    return browser;
  }

  Sandbox sandbox_;
  fs::path record_;
};

struct ArgumentsCase {
  const char* name;
  std::string program;  // below the sandbox
  std::vector<std::string> arguments;
};

void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.name; }

class LaunchArguments : public Launch, public ::testing::WithParamInterface<ArgumentsCase> {};

TEST_P(LaunchArguments, TheProgramSeesExactlyTheIntendedArguments) {
  const ArgumentsCase& c = GetParam();
  const fs::path browser = install(c.program);
  const std::string program = u8string(browser);
  const auto result = launchDetached(program, c.arguments);
  ASSERT_TRUE(result.ok()) << result.error().text;

  const auto record = waitForRecord(record_);
  std::vector<std::string> expected = {program};
  expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
  EXPECT_EQ(record.argv, expected);
  EXPECT_EQ(record.fields.at("cmdline"), platform::joinWindowsCommandLine(program, c.arguments));
  // The working directory is ours.
  EXPECT_EQ(record.fields.at("cwd"), u8string(sandbox_.work()));
  testsupport::expectReapedOnceEnded(std::stoi(record.fields.at("pid")));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LaunchArguments,
    ::testing::Values(
        ArgumentsCase{"Plain", "bin\\browser.exe", {"--user-data-dir=C:\\data\\team\\a"}},
        ArgumentsCase{"ProgramPathWithBlanks", "My Browsers\\fake browser.exe", {"--profile", "C:\\my data\\a b"}},
        ArgumentsCase{"Blanks", "bin\\browser.exe", {"--user-data-dir=C:\\my data\\a b", "two  blanks", "\ttab"}},
        ArgumentsCase{"Quotes", "bin\\browser.exe", {"\"quoted\"", "a\"b", "\"", "say \"hi\" now"}},
        ArgumentsCase{"Backslashes",
                      "bin\\browser.exe",
                      {"C:\\dir\\", "C:\\my dir\\", "a\\\\b", "back\\\"slash", "with space\\\\", "\\\\server\\share"}},
        ArgumentsCase{"Empty", "bin\\browser.exe", {"", "x", "", ""}},
        ArgumentsCase{
            "NonAscii", "工作\\浏览器 🦊.exe", {"--user-data-dir=C:\\数据\\工作 1", "🦊", "é\u00a0ß"}},
        ArgumentsCase{"ShellCharacters", "bin\\browser.exe", {"%PATH%", "a&b|c", "<in>", "^x", "$HOME;`x`"}},
        ArgumentsCase{"NoArguments", "bin\\browser.exe", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Launch, TheProgramKeepsRunningOnItsOwnAndNothingOfItIsKept) {
  const fs::path browser = install("bin\\browser.exe");
  sandbox_.setText("LUMOSET_FAKE_STAY", "1");
  const auto result = launchDetached(u8string(browser), {"--stay"});
  ASSERT_TRUE(result.ok()) << result.error().text;
  const auto record = waitForRecord(record_);
  const DWORD pid = static_cast<DWORD>(std::stoul(record.fields.at("pid")));
  EXPECT_EQ(record.fields.at("ppid"), std::to_string(::GetCurrentProcessId()));

  const HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(::WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "it still runs";
  ::TerminateProcess(process, 9);
  EXPECT_EQ(::WaitForSingleObject(process, 60000), WAIT_OBJECT_0);
  ::CloseHandle(process);
}

// Given an environment, the program gets that one: here Lumoset's own less LUMOSET_REMOTE_
// variables, with one of the caller's added.
TEST_F(Launch, AnEnvironmentGivenIsTheOneTheProgramGets) {
  const fs::path browser = install("bin\\browser.exe");
  sandbox_.setText("LUMOSET_REMOTE_PASSWORD", "of lumoset");
  const auto inherited = launchDetached(u8string(browser), {});
  ASSERT_TRUE(inherited.ok()) << inherited.error().text;
  EXPECT_EQ(waitForRecord(record_).fields.at("env.LUMOSET_REMOTE_PASSWORD"), "of lumoset");
  fs::remove(record_);

  std::vector<std::string> environment = platform::environmentWithout({"lumoset_remote_"});
  environment.push_back("LUMOSET_REMOTE_SECRET=given");
  const auto given = launchDetached(u8string(browser), {"--x"}, environment);
  ASSERT_TRUE(given.ok()) << given.error().text;
  const auto record = waitForRecord(record_);
  EXPECT_EQ(record.fields.count("env.LUMOSET_REMOTE_PASSWORD"), 0u);
  EXPECT_EQ(record.fields.at("env.LUMOSET_REMOTE_SECRET"), "given");
  EXPECT_EQ(record.argv, (std::vector<std::string>{u8string(browser), "--x"}));
}

TEST_F(Launch, RefusesWhatIsNoProgram) {
  const fs::path folder = sandbox_.root() / "browser folder";
  fs::create_directories(folder);
  const fs::path missing = sandbox_.root() / "missing.exe";
  const fs::path garbage = sandbox_.root() / "garbage.exe";
  testsupport::writeText(garbage, std::string("MZ not really a program", 23));

  const std::string folderText = u8string(folder), missingText = u8string(missing), garbageText = u8string(garbage);
  struct Case {
    std::string path;
    std::string json;
    std::string textStart;  // the system's own text follows
  } cases[] = {
      {folderText, R"({"Name":")" + folderText + R"(","Err":{}})", "exec: \"" + folderText + "\": is a directory"},
      {missingText, R"({"Name":")" + missingText + R"(","Err":2})", "exec: \"" + missingText + "\": "},
      {garbageText, R"({"Op":"fork/exec","Path":")" + garbageText + R"(","Err":8})", "fork/exec " + garbageText + ": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto result = launchDetached(c.path, {"x"});
    ASSERT_FALSE(result.ok());
    std::string json;
    appendValue(json, errorValue(result.error()));
    std::string expectedJson = c.json;
    // Backslashes of the path are escaped in JSON.
    for (std::size_t at = 0; (at = expectedJson.find('\\', at)) != std::string::npos; at += 2)
      expectedJson.insert(at, 1, '\\');
    EXPECT_EQ(json, expectedJson);
    EXPECT_EQ(result.error().text.rfind(c.textStart, 0), 0u) << result.error().text;
    EXPECT_GT(result.error().text.size(), c.textStart.size() - (c.textStart.back() == ' ' ? 0 : 1));
  }
  EXPECT_FALSE(fs::exists(record_));
}

}  // namespace
}  // namespace lumoset
