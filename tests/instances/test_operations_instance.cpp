// The instance operations: listing and creating profile directories, and starting the fake
// browser with the arguments of its type, with blanks in every path.
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>

#include "support/answers.h"
#include "support/operations.h"

namespace lumoset {
namespace {

using testsupport::IsAnswer;
using testsupport::readText;
using testsupport::writeText;
namespace fs = std::filesystem;

// Drives the operations on home against a sandboxed data directory and checks the answer (code,
// message, JSON data), the lines the shell recorded and what lies on disk afterwards. A start runs
// a fake browser that writes its arguments and pid to the file named by LUMOSET_FAKE_RECORD; a
// test waits for that file to see what ran, and after a refusal expects it to be absent.
// useBrowser comes before a start, because it writes the browser's path and type into the
// workspace's record and makes that workspace current. The shell keeps its lines for the whole
// test, so checks inside a loop count from where the case began.
class InstanceOperations : public testsupport::Operations {
 protected:
  // Set before any test body runs, so that a browser started later finds the variable in its
  // environment. Tests that need a separate record for each start set it again.
  InstanceOperations() { sandbox.set("LUMOSET_FAKE_RECORD", record()); }

  // The current workspace "my team", starting browser with type.
  void useBrowser(const std::string& browser, const std::string& type) {
    // The path is escaped because a Windows path has backslashes, which JSON would read as
    // escapes. The type goes in as it is, so it must hold no quote or backslash. Calling this
    // again replaces the browser of the same workspace, which the table-driven tests rely on.
    workspace("my team", R"({"browserPath":")" + testsupport::jsonText(browser) + R"(","browserType":")" + type +
                             R"(","workspace":"my team"})");
    setCurrent("my team");
  }
};

TEST_F(InstanceOperations, ListingShowsDirectoriesOnly) {
  workspace("team", "{}");
  setCurrent("team");
  // A workspace without instances answers null, not an empty array.
  EXPECT_THAT(home.ListInstance(), IsAnswer(200, "success", "null"));
  // Created as b, then a, while the answer is expected as a, b: the list is sorted by name and not
  // by creation.
  fs::create_directories(data() / "team" / "b");
  fs::create_directories(data() / "team" / "a");
  EXPECT_THAT(home.ListInstance(), IsAnswer(200, "success", R"(["a","b"])"));

  // Without a current workspace the data directory itself is listed.
  setCurrent("");
  EXPECT_THAT(home.ListInstance(), IsAnswer(200, "success", R"(["team"])"));
}

TEST_F(InstanceOperations, ListingAWorkspaceWithoutDirectory) {
  setCurrent("ghost");
  // Err is the system's error number; 2 means that the file or directory does not exist.
  EXPECT_THAT(home.ListInstance(),
              IsAnswer(1, "读取目录失败",
                       R"({"Op":"open","Path":")" + testsupport::jsonText(data() / "ghost") + R"(","Err":2})"));
  ASSERT_EQ(errorLines().size(), 1u);
  // rfind with position 0 can match only at the very start, so a result of 0 means "begins with".
  // The system's own text after the prefix is left unchecked.
  EXPECT_EQ(errorLines()[0].rfind("读取目录失败: ", 0), 0u);
}

TEST_F(InstanceOperations, AddingCreatesTheProfileDirectory) {
  workspace("team", "{}");
  setCurrent("team");
  EXPECT_THAT(home.AddInstance("work 1"), IsAnswer(200, "success", "null"));
  EXPECT_TRUE(fs::is_directory(data() / "team" / "work 1"));
  EXPECT_TRUE(fs::is_empty(data() / "team" / "work 1"));

  // A file inside the profile shows that the refused second add neither empties nor recreates the
  // directory.
  writeText(data() / "team" / "work 1" / "Cookies", "kept");
  EXPECT_THAT(home.AddInstance("work 1"), IsAnswer(1, "实例已存在", "null"));
  EXPECT_EQ(readText(data() / "team" / "work 1" / "Cookies"), "kept");
  EXPECT_TRUE(shell.lines().empty());

  // The workspace's directory is missing, so creating the instance has to fail. Creating the
  // parents along the way would succeed instead and leave a "ghost" directory behind, which the
  // last check rules out.
  setCurrent("ghost");
  EXPECT_THAT(home.AddInstance("a"),
              IsAnswer(1, "创建实例失败",
                       R"({"Op":"mkdir","Path":")" + testsupport::jsonText(data() / "ghost" / "a") + R"(","Err":2})"));
  EXPECT_FALSE(fs::exists(data() / "ghost"));
}

// One row of the parameterized start test. The type also becomes the end of the test's name, so it
// has to be unique among the rows and made of letters, digits or underscores.
struct StartCase {
  const char* type;
  std::vector<std::string> arguments;  // after the program; "<dir>" in each stands for the profile
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StartCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.type; }

class StartInstanceByType : public InstanceOperations, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartInstanceByType, StartsTheBrowserWithItsProfileArguments) {
  // The directory, the program, the workspace and the instance each have a blank in their name. A
  // command line split at blanks would show up as extra elements in the recorded argv.
  const fs::path browser = sandbox.root() / "My Browsers" / "fake browser";
  testsupport::installFakeBrowser(browser);
  useBrowser(browser.string(), GetParam().type);
  const std::string profile = (data() / "my team" / "inst 1").string();

  EXPECT_THAT(home.StartInstance("inst 1"), IsAnswer(200, "success", "null"));

  std::vector<std::string> expected = {browser.string()};
  std::string listed;
  for (const std::string& argument : GetParam().arguments) {
    std::string filled = argument;
    // The 5 is the length of "<dir>". For firefox, "--profile" has no placeholder and stays as it
    // is, while "<dir>" becomes the whole profile path; for chrome only the part after
    // "--user-data-dir=" is replaced.
    if (const auto at = filled.find("<dir>"); at != std::string::npos) filled.replace(at, 5, profile);
    expected.push_back(filled);
    // Joined by single blanks without quoting, as the log line shows them. Since the paths hold
    // blanks too, the log cannot tell where an argument ends; only the comparison of argv proves
    // that.
    listed += (listed.empty() ? "" : " ") + expected.back();
  }
  // The browser writes its record from its own process, at some time after the start was answered,
  // so the test has to wait for it.
  const auto launched = testsupport::waitForRecord(record());
  EXPECT_EQ(launched.argv, expected);
  // The browser, once it has ended, is not left behind as a zombie.
  testsupport::expectReapedOnceEnded(std::stoi(launched.fields.at("pid")));
  EXPECT_EQ(infoLines(), (std::vector<std::string>{
                             "浏览器路径: " + browser.string() + ", 启动参数: [" + listed + "]",
                             "启动浏览器成功",
                         }));
  EXPECT_TRUE(errorLines().empty());
  // The profile directory is the browser's affair: not created here.
  EXPECT_FALSE(fs::exists(profile));
}

INSTANTIATE_TEST_SUITE_P(Types, StartInstanceByType,
                         ::testing::Values(StartCase{"chrome", {"--user-data-dir=<dir>"}},
                                           StartCase{"edge", {"--user-data-dir=<dir>"}},
                                           StartCase{"firefox", {"--profile", "<dir>"}}),
                         [](const auto& info) { return std::string(info.param.type); });

// Each row that breaks several checks names the one that must win: an empty path comes before a
// bad type, and a missing program before an unsupported type. Types are case-sensitive, so
// "Chrome" is refused. The last rows use a program named firefox with unsupported types, and the
// answer is about the type itself, not about a mismatch with the program.
TEST_F(InstanceOperations, ChecksComeInTheirOrder) {
  const fs::path browser = sandbox.root() / "bin" / "firefox";
  testsupport::installFakeBrowser(browser);
#ifndef _WIN32
  // The link itself exists but its target does not. The existence check must follow links, or this
  // path would get past it.
  const fs::path dangling = sandbox.root() / "dangling";
  fs::create_symlink(sandbox.root() / "nowhere", dangling);
#endif
  struct Case {
    std::string path;
    std::string type;
    std::string msg;
  } cases[] = {
      {"", "", "请选择浏览器可执行路径"},
      {"", "chrome", "请选择浏览器可执行路径"},
      {(sandbox.root() / "missing").string(), "Chrome", "可执行程序不存在"},
#ifdef _WIN32
      {(sandbox.root() / "missing" / "b.exe").string(), "chrome", "可执行程序不存在"},
#else
      {dangling.string(), "chrome", "可执行程序不存在"},
#endif
      {browser.string(), "Chrome", "不支持的浏览器类型"},
      {browser.string(), "", "不支持的浏览器类型"},
      {browser.string(), "opera", "不支持的浏览器类型"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.type);
    useBrowser(c.path, c.type);
    EXPECT_THAT(home.StartInstance("a"), IsAnswer(1, c.msg, "null"));
  }
  // A start refused by these checks leaves no line at all, unlike one that fails when the program
  // is launched.
  EXPECT_TRUE(shell.lines().empty());
  EXPECT_FALSE(fs::exists(record()));
}

#ifdef _WIN32
TEST_F(InstanceOperations, WhatCannotBeStartedIsReported) {
  const fs::path folder = sandbox.root() / "browser folder";
  fs::create_directories(folder);
  const fs::path garbage = sandbox.root() / "garbage.exe";
  writeText(garbage, "MZ?");
  struct Case {
    fs::path path;
    std::string data;
    std::string errorStart;  // the system's own text follows
  } cases[] = {
      {folder, R"({"Name":")" + testsupport::jsonText(folder) + R"(","Err":{}})",
       "exec: \"" + folder.string() + "\": is a directory"},
      {garbage, R"({"Op":"fork/exec","Path":")" + testsupport::jsonText(garbage) + R"(","Err":8})",
       "fork/exec " + garbage.string() + ": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    useBrowser(c.path.string(), "chrome");
    // The shell still holds the lines of earlier cases, so this count is also the index of the
    // first line this case adds.
    const size_t before = shell.lines().size();
    EXPECT_THAT(home.StartInstance("a"), IsAnswer(1, "启动浏览器失败", c.data));
    const auto lines = shell.lines();
    ASSERT_EQ(lines.size(), before + 2);
    // Path and arguments are logged before the launch is tried, so they are there even when it
    // fails; the error follows as the second line.
    EXPECT_EQ(lines[before], (testsupport::RecordingShell::Line{
                                 LogLevel::Info, "浏览器路径: " + c.path.string() + ", 启动参数: [--user-data-dir=" +
                                                     (data() / "my team" / "a").string() + "]"}));
    EXPECT_EQ(lines[before + 1].level, LogLevel::Error);
    EXPECT_EQ(lines[before + 1].text.rfind("启动浏览器失败: " + c.errorStart, 0), 0u) << lines[before + 1].text;
  }
}
#else
TEST_F(InstanceOperations, WhatCannotBeStartedIsReported) {
  const fs::path plain = sandbox.root() / "plain browser";
  // Without an execute bit the file is refused for its permissions, whatever it contains.
  writeText(plain, "#!/bin/sh\nexit 0\n", fs::perms(0644));
  const fs::path folder = sandbox.root() / "browser folder";
  fs::create_directories(folder);
  const fs::path garbage = sandbox.root() / "garbage";
  // The literal is split because a hex escape takes every hex digit that follows it: written as
  // one, the E of ELF would be read as part of the escape. The file is executable but no valid
  // program, so the failure comes from the exec itself, with error 8, "Exec format error".
  writeText(garbage,
            "\x7f"
            "ELF?",
            fs::perms(0755));
  struct Case {
    fs::path path;
    std::string data;
    std::string error;
  } cases[] = {
      {folder, R"({"Name":")" + folder.string() + R"(","Err":{}})",
       "exec: \"" + folder.string() + "\": is a directory"},
      {plain, R"({"Name":")" + plain.string() + R"(","Err":{}})",
       "exec: \"" + plain.string() + "\": permission denied"},
      {garbage, R"({"Op":"fork/exec","Path":")" + garbage.string() + R"(","Err":8})",
       "fork/exec " + garbage.string() + ": Exec format error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    useBrowser(c.path.string(), "chrome");
    const size_t before = shell.lines().size();
    EXPECT_THAT(home.StartInstance("a"), IsAnswer(1, "启动浏览器失败", c.data));
    const auto lines = shell.lines();
    ASSERT_EQ(lines.size(), before + 2);
    EXPECT_EQ(lines[before], (testsupport::RecordingShell::Line{
                                 LogLevel::Info, "浏览器路径: " + c.path.string() + ", 启动参数: [--user-data-dir=" +
                                                     (data() / "my team" / "a").string() + "]"}));
    EXPECT_EQ(lines[before + 1], (testsupport::RecordingShell::Line{LogLevel::Error, "启动浏览器失败: " + c.error}));
  }
  // With no child left, waitpid returns -1. A pid would mean that the failed launch left a zombie,
  // and 0 that a child still runs.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}
#endif

TEST_F(InstanceOperations, StartingNeedsAReadableRecord) {
  setCurrent("ghost");
  EXPECT_THAT(home.StartInstance("a"),
              IsAnswer(1, "读取工作空间配置失败",
                       R"({"Op":"stat","Path":")" + testsupport::jsonText(data() / "ghost") + R"(","Err":2})"));
  // Valid JSON, but an array where the record has to be an object. No system call failed here, so
  // the data is an empty object instead of an operation, path and error number.
  workspace("broken", "[1,2]");
  setCurrent("broken");
  EXPECT_THAT(home.StartInstance("a"), IsAnswer(1, "读取工作空间配置失败", R"({})"));
  EXPECT_EQ(errorLines().size(), 2u);
}

TEST_F(InstanceOperations, TheSameInstanceStartsTwiceAndEachBrowserStaysOnItsOwn) {
  const fs::path browser = sandbox.root() / "My Browsers" / "google-chrome";
  testsupport::installFakeBrowser(browser);
  useBrowser(browser.string(), "chrome");
  // Keeps the first browser running while the second start is asked for, so that two live
  // processes can be compared.
  sandbox.setText("LUMOSET_FAKE_STAY", "1");

#ifdef _WIN32
  std::vector<int> started;
#else
  std::vector<pid_t> started;
#endif
  for (int i = 0; i < 2; ++i) {
    // Without this the second wait could return the first browser's record, and both pids would be
    // the same.
    fs::remove(record());
    EXPECT_THAT(home.StartInstance("a"), IsAnswer(200, "success", "null"));
    const auto launched = testsupport::waitForRecord(record());
    // Ends the test here when no record came, before at("pid") would throw.
    ASSERT_FALSE(launched.fields.empty());
    started.push_back(std::stoi(launched.fields.at("pid")));
  }
  EXPECT_NE(started[0], started[1]);
#ifdef _WIN32
  for (int pid : started) {
    const HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    ASSERT_NE(process, nullptr);
    // A timeout of 0 returns at once, and WAIT_TIMEOUT then means that the process has not ended.
    EXPECT_EQ(::WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "it still runs";
    ::TerminateProcess(process, 9);
    ::CloseHandle(process);
  }
#else
  for (pid_t pid : started) {
    // Signal 0 is not delivered; the call only tells whether the process is there.
    EXPECT_EQ(::kill(pid, 0), 0);
    // A session id equal to its pid means that the browser leads a session of its own, so a hangup
    // or Ctrl+C on this process's terminal does not reach it.
    EXPECT_EQ(::getsid(pid), pid);
    ::kill(pid, SIGKILL);
  }
#endif
  for (auto pid : started) testsupport::expectReapedOnceEnded(pid);
}

// A program whose name names a browser of the other family than the workspace's type would take
// the profile's option for something else and open the user's own profile: every way a start
// goes refuses it, and nothing runs. Chrome and Edge take the same options; an unknown name (a
// wrapper) starts as any program does.
TEST_F(InstanceOperations, AProgramOfTheOtherFamilyIsNeverGivenTheProfile) {
  struct Program {
    const char* file;
    const char* type;
  };
#ifdef _WIN32
  const Program disagreeing[] = {{"chrome.exe", "firefox"}, {"firefox.exe", "chrome"}, {"msedge.exe", "firefox"}};
#else
  const Program disagreeing[] = {{"chromium", "firefox"}, {"firefox-esr", "chrome"}, {"microsoft-edge", "firefox"}};
#endif
  struct Way {
    const char* name;
    std::function<std::string()> start;  // "<code> <msg>"
  };
  // Brings single and bulk answers to the same text, such as "1 浏览器类型与浏览器路径不符", so that one
  // expectation serves all the ways.
  const auto told = [](const Dto& answer) { return std::to_string(answer.Code) + " " + answer.Msg; };
  const auto toldOfItem = [](const Dto& answer) {
    const nlohmann::json items = nlohmann::json::parse(toJson(answer))["data"];
    // Any other number of entries gives a text that matches no expectation and shows the entries
    // in the failure.
    if (items.size() != 1) return "items: " + items.dump();
    // dump writes the code as plain digits but would put quotes around the message, so the message
    // is taken as a string.
    return items[0]["code"].dump() + " " + items[0]["msg"].get<std::string>();
  };
  const Way ways[] = {
      {"StartInstance", [&] { return told(home.StartInstance("a")); }},
      {"StartInstances", [&] { return toldOfItem(home.StartInstances({"a"})); }},
      {"RestartInstance", [&] { return told(home.RestartInstance("a")); }},
      {"RestartInstances", [&] { return toldOfItem(home.RestartInstances({"a"})); }},
      {"OpenUrl", [&] { return told(home.OpenUrl("a", "https://example.com/")); }},
      {"GetInstanceCommand", [&] { return told(home.GetInstanceCommand("a")); }},
  };
  // Counts on through both loops, so each attempt gets a record file of its own and cannot be
  // judged by the record of another.
  int n = 0;
  for (const Program& program : disagreeing) {
    const fs::path browser = sandbox.root() / "bin" / program.file;
    testsupport::installFakeBrowser(browser);
    useBrowser(browser.string(), program.type);
    // OpenUrl answers 实例不存在 for a name without a directory, which could hide the refusal this test
    // is about.
    fs::create_directories(data() / "my team" / "a");
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(program.file) + " as " + program.type + ", " + way.name);
      const fs::path recorded = sandbox.root() / ("record-" + std::to_string(++n));
      sandbox.set("LUMOSET_FAKE_RECORD", recorded);
      EXPECT_EQ(way.start(), "1 浏览器类型与浏览器路径不符");
      EXPECT_FALSE(fs::exists(recorded));
    }
  }
  EXPECT_TRUE(errorLines().empty());

  const Program agreeing[] = {
#ifdef _WIN32
      {"msedge.exe", "chrome"},
      {"chrome.exe", "edge"},
      {"browser-wrapper.exe", "firefox"},
      {"browser-wrapper.exe", "chrome"},
#else
      {"microsoft-edge", "chrome"},
      {"google-chrome", "edge"},
      {"browser-wrapper", "firefox"},
      {"browser-wrapper", "chrome"},
#endif
  };
  for (const Program& program : agreeing) {
    SCOPED_TRACE(std::string(program.file) + " as " + program.type);
    const fs::path browser = sandbox.root() / "bin" / program.file;
    testsupport::installFakeBrowser(browser);
    useBrowser(browser.string(), program.type);
    const fs::path recorded = sandbox.root() / ("record-" + std::to_string(++n));
    sandbox.set("LUMOSET_FAKE_RECORD", recorded);
    EXPECT_THAT(home.StartInstance("a"), IsAnswer(200, "success", "null"));
    const auto launched = testsupport::waitForRecord(recorded);
    // Firefox takes the option and the path as two arguments, which makes three with the program;
    // the Chromium family takes them joined as one, which makes two. It is an ASSERT because
    // argv[1] is read next.
    ASSERT_EQ(launched.argv.size(), std::string(program.type) == "firefox" ? 3u : 2u);
    EXPECT_EQ(launched.argv[1], std::string(program.type) == "firefox"
                                    ? "--profile"
                                    : "--user-data-dir=" + (data() / "my team" / "a").string());
    testsupport::expectReapedOnceEnded(std::stoi(launched.fields.at("pid")));
  }
}

// A new name (an instance or workspace made, copied, imported, or renamed to) is refused where it
// breaks the name rule, and nothing is made or moved.
TEST_F(InstanceOperations, ANewNameThatBreaksTheNameRuleIsRefusedAndNothingChanges) {
  workspace("team", "{}");
  setCurrent("team");
  fs::create_directories(data() / "team" / "a");
  // Directory iteration has no fixed order, so the paths are sorted to make two listings
  // comparable.
  const auto tree = [&] {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(data())) out.push_back(entry.path().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> before = tree();
  // In turn: only a blank, a blank at the end, an ideographic space at the start, a control
  // character, a dot at the end, a colon, and a device name reserved by Windows. They are refused
  // on every platform, even where the file system would accept them.
  const std::string names[] = {" ", "办公日常办公 ", "\u3000工作", "a\tb", "a.", "a:b", "con"};
  struct Way {
    const char* name;
    std::function<Dto(const std::string&)> make;
  };
  // The instance and workspace to rename or copy exist, so only the new name can be at fault. The
  // two import sources were never created, yet the answer is still about the name: it is checked
  // before the source.
  const Way ways[] = {
      {"AddInstance", [&](const std::string& name) { return home.AddInstance(name); }},
      {"RenameInstance", [&](const std::string& name) { return home.RenameInstance("a", name); }},
      {"DuplicateInstance", [&](const std::string& name) { return home.DuplicateInstance("a", name); }},
      {"ImportInstance",
       [&](const std::string& name) { return home.ImportInstance((sandbox.root() / "a.zip").string(), name); }},
      {"ImportProfile", [&](const std::string& name) { return home.ImportProfile("/nowhere", name); }},
      {"AddWorkspace", [&](const std::string& name) { return home.AddWorkspace(name); }},
      {"RenameWorkspace", [&](const std::string& name) { return home.RenameWorkspace("team", name); }},
  };
  for (const Way& way : ways) {
    for (const std::string& name : names) {
      // PrintToString quotes and escapes the name, so that blanks and tabs can be seen in a
      // failure.
      SCOPED_TRACE(std::string(way.name) + " " + testing::PrintToString(name));
      EXPECT_THAT(way.make(name), IsAnswer(1, "名称不合法", "null"));
    }
  }
  // Compared once after all 49 attempts, seven ways with seven names each; a path made, moved or
  // removed by any of them would show here.
  EXPECT_EQ(tree(), before);
}

}  // namespace
}  // namespace lumoset
