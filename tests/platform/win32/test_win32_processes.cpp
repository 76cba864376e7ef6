// Windows: what the program learns about other processes and how it asks them to end, against
// a small program of the tests' own with or without windows (support/window_program.cpp):
// running or not, its arguments and working directory read back exactly, its descendants
// (and the rule that keeps a process with a reused parent id out of them), WM_CLOSE to its
// visible windows, TerminateProcess for one that stays, and no process groups.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/launch.h"
#include "platform/processes.h"
#include "platform/win32/process_tree.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

using platform::Signal;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;
using testsupport::u8path;
using testsupport::u8string;
namespace fs = std::filesystem;

// Where the build put the window program: beside this test program.
fs::path windowProgram() { return testsupport::besideThisProgram(LUMOSET_WINDOW_PROGRAM); }

// Waits (a minute at most) until the file exists; false when it never does.
bool waitForFile(const fs::path& path) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Waits (a minute at most) until the process has ended; true when it has (or was gone).
bool waitEnded(int pid) {
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return true;
  const bool ended = ::WaitForSingleObject(process, 60000) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
}

// A started window program, as its record tells.
struct Started {
  int pid = 0;
  int child = 0;
  std::string window;  // made, failed or none
  fs::path ready;      // its record
  std::string program;
};

// The reason to skip where Wine has no display driver to make windows with.
constexpr const char* kNoWindows =
    "this Wine has no display driver, so no window can be made (give it a DISPLAY, or the "
    "null driver: HKCU\\Software\\Wine\\Drivers Graphics=null)";

// A sandbox that starts window programs and ends whatever of them still runs when it goes.
class OtherProcesses : public testsupport::SandboxTest {
 protected:
  ~OtherProcesses() override {
    for (int pid : started_) {
      const HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                           static_cast<DWORD>(pid));
      if (process == nullptr) continue;
      if (::GetProcessId(process) == static_cast<DWORD>(pid)) {
        ::TerminateProcess(process, 9);
        ::WaitForSingleObject(process, 60000);
      }
      ::CloseHandle(process);
    }
  }

  // Starts the window program (or the copy of it at program) through the launch the program
  // uses, with --ready first, and waits for its record.
  Started start(const std::vector<std::string>& arguments, const fs::path& program = windowProgram()) {
    Started started;
    started.ready = root() / ("ready-" + std::to_string(++count_));
    started.program = u8string(program);
    std::vector<std::string> all = {"--ready=" + u8string(started.ready)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const Result<int> launched = platform::launchDetached(started.program, all);
    EXPECT_TRUE(launched.ok()) << launched.error().text;
    if (!launched) return started;
    started_.push_back(*launched);
    EXPECT_TRUE(waitForFile(started.ready)) << "the window program wrote no record";
    std::map<std::string, std::string> fields;
    std::istringstream in(testsupport::readText(started.ready));
    for (std::string line; std::getline(in, line);) {
      const auto eq = line.find('=');
      if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    started.pid = std::stoi(fields["pid"]);
    started.child = std::stoi(fields["child"]);
    started.window = fields["window"];
    EXPECT_EQ(started.pid, *launched);
    if (started.child != 0) started_.push_back(started.child);
    return started;
  }

 private:
  std::vector<int> started_;
  int count_ = 0;
};

void expectFailure(const Result<void>& result, int err, const std::string& op, const std::string& path) {
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().err, err) << result.error().text;
  EXPECT_EQ(result.error().op, op);
  EXPECT_EQ(result.error().path, path);
}

TEST_F(OtherProcesses, AnEndedProcessIsGoneForEveryQuestion) {
  const Started started = start({});
  const int pid = started.pid;
  EXPECT_TRUE(platform::processRunning(pid));
  // The system opens an id with other low bits as the same process: that id is no process.
  EXPECT_FALSE(platform::processRunning(pid + 1));
  const std::vector<int> running = platform::listProcesses();
  EXPECT_TRUE(std::is_sorted(running.begin(), running.end()));
  EXPECT_THAT(running, Contains(pid));
  EXPECT_THAT(running, Contains(static_cast<int>(::GetCurrentProcessId())));

  ASSERT_TRUE(platform::signalProcess(pid, Signal::Kill).ok());
  ASSERT_TRUE(waitEnded(pid));
  EXPECT_FALSE(platform::processRunning(pid));
  EXPECT_THAT(platform::listProcesses(), Not(Contains(pid)));
  const std::string id = std::to_string(pid);
  for (Signal signal : {Signal::Terminate, Signal::Interrupt, Signal::Kill}) {
    expectFailure(platform::signalProcess(pid, signal), ESRCH, "kill", id);
  }
  const auto arguments = platform::processArguments(pid);
  ASSERT_FALSE(arguments.ok());
  EXPECT_EQ(arguments.error().err, ESRCH);
  const auto cwd = platform::processWorkingDirectory(pid);
  ASSERT_FALSE(cwd.ok());
  EXPECT_EQ(cwd.error().op, "cwd");
  EXPECT_EQ(cwd.error().err, ESRCH);

  EXPECT_FALSE(platform::processRunning(0));
  EXPECT_FALSE(platform::processRunning(-1));
  expectFailure(platform::signalProcess(0, Signal::Kill), EINVAL, "kill", "0");
}

TEST_F(OtherProcesses, ArgumentsAndWorkingDirectoryAreReadBackExactly) {
  // The program and the working directory in places with blanks and letters beyond ASCII.
  const fs::path program = root() / u8path("程序 目录") / "window program.exe";
  fs::create_directories(program.parent_path());
  fs::copy_file(windowProgram(), program);
  const fs::path cwd = root() / u8path("工作 目录 ü");
  fs::create_directories(cwd);
  fs::current_path(cwd);

  const struct {
    const char* name;
    std::vector<std::string> arguments;
  } cases[] = {
      {"blanks", {"two  blanks", " lead", "trail ", "\ttab"}},
      {"quotes", {"\"quoted\"", "a\"b", "\"", "say \"hi\" now"}},
      {"backslashes", {"C:\\dir\\", "C:\\my dir\\", "a\\\\b", "back\\\"slash", "\\\\server\\share"}},
      {"empty", {"", "x", ""}},
      {"beyond ASCII", {"--user-data-dir=C:\\数据\\工作 1", "中文", "🦊", "é\u00a0ß"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Started started = start(c.arguments, program);
    std::vector<std::string> expected = {started.program, "--ready=" + u8string(started.ready)};
    expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
    const auto arguments = platform::processArguments(started.pid);
    ASSERT_TRUE(arguments.ok()) << arguments.error().text;
    EXPECT_EQ(*arguments, expected);
    const auto workingDirectory = platform::processWorkingDirectory(started.pid);
    ASSERT_TRUE(workingDirectory.ok()) << workingDirectory.error().text;
    EXPECT_EQ(*workingDirectory, u8string(cwd));
  }
}

TEST_F(OtherProcesses, DescendantsAreFoundThroughEveryGeneration) {
  const Started parent = start({"--child"});
  ASSERT_NE(parent.child, 0);
  EXPECT_THAT(platform::processDescendants(parent.pid), ElementsAre(parent.child));
  EXPECT_THAT(platform::processDescendants(static_cast<int>(::GetCurrentProcessId())),
              IsSupersetOf({parent.pid, parent.child}));
  EXPECT_THAT(platform::processDescendants(parent.child), IsEmpty());
}

TEST(ProcessTree, AChildIsNeverOlderThanItsParent) {
  using Times = std::map<int, unsigned long long>;  // a process left out has no readable time
  const struct {
    const char* name;
    std::vector<platform::win32::ProcessLink> processes;
    Times times;
    std::vector<int> expected;  // below process 10
  } cases[] = {
      {"children and grandchildren",
       {{10, 1}, {20, 10}, {21, 10}, {30, 20}, {40, 1}},
       {{1, 0}, {10, 100}, {20, 110}, {21, 120}, {30, 130}, {40, 105}},
       {20, 21, 30}},
      {"created in the same tick as its parent", {{10, 1}, {20, 10}}, {{10, 100}, {20, 100}}, {20}},
      {"older than the id's holder: its parent was another process, with its children",
       {{10, 1}, {20, 10}, {30, 20}, {21, 10}},
       {{10, 100}, {20, 50}, {30, 60}, {21, 150}},
       {21}},
      {"a child whose time cannot be read, with what is below it",
       {{10, 1}, {20, 10}, {30, 20}},
       {{10, 100}, {30, 130}},
       {}},
      {"a parent whose time cannot be read", {{10, 1}, {20, 10}}, {{20, 110}}, {}},
      {"ids that lead back round", {{10, 20}, {20, 10}, {11, 11}}, {{10, 100}, {20, 100}, {11, 100}}, {20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<int, int> asked;
    const auto createdAt = [&](int pid) -> std::optional<unsigned long long> {
      ++asked[pid];
      const auto known = c.times.find(pid);
      if (known == c.times.end()) return std::nullopt;
      return known->second;
    };
    EXPECT_THAT(platform::win32::descendantsOf(10, c.processes, createdAt), UnorderedElementsAreArray(c.expected));
    for (const auto& [pid, times] : asked) EXPECT_EQ(times, 1) << "process " << pid << " asked again";
  }
}

TEST_F(OtherProcesses, ClosingAsksTheWindowsAndKillEndsWhatStays) {
  const Started closing = start({"--window"});
  const Started ignoring = start({"--window", "--ignore-close"});
  if (closing.window == "failed" && testsupport::underWine()) GTEST_SKIP() << kNoWindows;
  ASSERT_EQ(closing.window, "made");
  ASSERT_EQ(ignoring.window, "made");

  ASSERT_TRUE(platform::signalProcess(closing.pid, Signal::Terminate).ok());
  EXPECT_TRUE(waitEnded(closing.pid)) << "the window was closed and its program ended";
  EXPECT_FALSE(platform::processRunning(closing.pid));

  const Result<void> asked = platform::signalProcess(ignoring.pid, Signal::Interrupt);
  ASSERT_TRUE(asked.ok()) << asked.error().text;
  ASSERT_TRUE(waitForFile(fs::path(ignoring.ready) += ".ignored")) << "the window got no WM_CLOSE";
  EXPECT_TRUE(platform::processRunning(ignoring.pid));
  ASSERT_TRUE(platform::signalProcess(ignoring.pid, Signal::Kill).ok());
  EXPECT_TRUE(waitEnded(ignoring.pid));
  EXPECT_FALSE(platform::processRunning(ignoring.pid));
}

TEST_F(OtherProcesses, AProcessWithoutAVisibleWindowCannotBeAskedToClose) {
  const auto expectNoWindow = [](const Started& started) {
    const std::string id = std::to_string(started.pid);
    for (Signal signal : {Signal::Terminate, Signal::Interrupt}) {
      const Result<void> asked = platform::signalProcess(started.pid, signal);
      expectFailure(asked, ENOTSUP, "kill", id);
      if (!asked) {
        EXPECT_EQ(asked.error().text, "process " + id + " has no window to close");
      }
    }
    EXPECT_TRUE(platform::processRunning(started.pid));
  };
  expectNoWindow(start({}));
  const Started hidden = start({"--hidden-window"});
  if (hidden.window == "failed" && testsupport::underWine()) GTEST_SKIP() << kNoWindows;
  ASSERT_EQ(hidden.window, "made");
  expectNoWindow(hidden);
}

TEST(NoProcessGroups, EveryProcessLeadsNoGroupAndNoGroupCanBeSignalled) {
  const int self = static_cast<int>(::GetCurrentProcessId());
  EXPECT_EQ(platform::processGroup(self), 0);
  EXPECT_EQ(platform::ownProcessGroup(), 0);
  EXPECT_THAT(platform::groupMembers(self), IsEmpty());
  const Result<void> signalled = platform::signalGroup(self, Signal::Kill);
  expectFailure(signalled, ENOSYS, "kill", "-" + std::to_string(self));
  if (!signalled) {
    EXPECT_EQ(signalled.error().text, "kill -" + std::to_string(self) + ": Windows has no process groups");
  }
  EXPECT_TRUE(platform::processRunning(self));
}

}  // namespace
}  // namespace lumoset
