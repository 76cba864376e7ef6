// Windows: the instances' lifecycle through the operations, on the Windows platform: the
// running status from the lock a browser holds open, stopping by closing its windows and
// restarting, renaming, deleting to the Recycle Bin, workspaces renamed and deleted while the
// status watch looks at them, and an instance exported, restored and copied.
//
// Under Wine the Recycle Bin is the freedesktop.org trash of the Unix user (see
// test_trash_win32.cpp): each case points it into its sandbox.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "instances/instance_status.h"
#include "platform/processes.h"
#include "support/answers.h"
#include "support/operations.h"

namespace lumoset {
namespace {

using testsupport::IsAnswer;
using testsupport::jsonText;
using testsupport::readText;
using testsupport::treeOf;
using testsupport::u8path;
using testsupport::u8string;
using testsupport::writeText;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fixture drives a fake browser through environment variables set in the sandbox. A browser
// takes them over when it starts, so each must be set before the start it is meant for, and a
// later change leaves a running browser as it was.
class WindowsLifecycle : public testsupport::Operations {
 protected:
  WindowsLifecycle() {
    endedBy_ = sandbox.root() / "ended-by";
    sandbox.set("LUMOSET_FAKE_ENDED_BY", endedBy_);
    // The variable needs the Unix form of the path, while the test reads the same directory
    // through its Windows form. Outside Wine trash_ stays empty, which tells a test that it cannot
    // look into the bin.
    if (testsupport::underWine()) {
      const std::string dataHome = testsupport::unixPathUnderWine(sandbox.root() / "data-home");
      sandbox.setText("XDG_DATA_HOME", dataHome);
      trash_ = sandbox.root() / "data-home" / "Trash";
    }
    useBrowser("team", "chrome");
  }

  // Sweeping the whole process tree rather than a list of known pids also covers a test that a
  // failed ASSERT ended before it could stop its browser.
  ~WindowsLifecycle() override {
    // No browser outlives its test: every one was started by this process.
    for (int pid : platform::processDescendants(static_cast<int>(::GetCurrentProcessId()))) {
      (void)platform::signalProcess(pid, platform::Signal::Kill);
    }
  }

  // The lock the fake browser makes has to match the browserType in the workspace file, so both
  // are set here together. The workspace also becomes the current one, where the next AddInstance
  // puts its instance.
  void useBrowser(const std::string& name, const std::string& type) {
    sandbox.setText("LUMOSET_FAKE_LOCK", type == "firefox" ? "firefox" : "chromium");
    // jsonText supplies the quotes and escapes the backslashes of a Windows path. The type and
    // name are pasted in as they are, so they must hold nothing that JSON escapes.
    const std::string browser = jsonText(testsupport::besideThisProgram(LUMOSET_FAKE_LOCKING_BROWSER));
    workspace(name,
              R"({"browserPath":")" + browser + R"(","browserType":")" + type + R"(","workspace":")" + name + R"("})");
    setCurrent(name);
  }

  // An instance that is not listed gives null. Comparing that with an expected object fails, and
  // taking its pid with get<int>() throws instead of passing for pid 0.
  nlohmann::json statusOf(const std::string& name) {
    const nlohmann::json answer = nlohmann::json::parse(toJson(home.ListInstanceStatus()));
    if (answer["data"].is_array()) {
      for (const auto& entry : answer["data"]) {
        if (entry["name"] == name) return entry;
      }
    }
    return nullptr;
  }

  // Starts the instance and waits until its browser holds its lock; answers its process id.
  int start(const std::string& name) {
    // Each start waits for a file of its own, ready-1, then ready-2, so one left by an earlier
    // browser cannot end the wait too soon.
    const fs::path ready = sandbox.root() / ("ready-" + std::to_string(++starts_));
    sandbox.set("LUMOSET_FAKE_READY", ready);
    EXPECT_THAT(home.StartInstance(name), IsAnswer(200, "success", "null"));
    // At most 400 waits of 25 ms, about 10 seconds; the check after it reports a browser that
    // never got ready.
    for (int i = 0; i < 400 && !fs::exists(ready); ++i) std::this_thread::sleep_for(25ms);
    EXPECT_EQ(readText(ready).rfind("ready ", 0), 0u) << "the fake browser did not get ready: " << readText(ready);
    // The pid comes from the reported status, not from the ready file, so a start also depends on
    // the instance being recognised as running.
    return statusOf(name)["pid"].get<int>();
  }

  static ::testing::Matcher<const Dto&> refused(const std::string& msg) { return IsAnswer(1, msg, "null"); }

  fs::path endedBy_, trash_;
  // Number of the latest ready file. Whatever starts a browser without start() has to raise it
  // too, as the restart below does.
  int starts_ = 0;
};

TEST_F(WindowsLifecycle, EachBrowserIsSeenRunningByItsLockStoppedByItsWindowsAndRestarted) {
  // Each type gets its own workspace, w-chrome and w-firefox, so the name "a" is free again in the
  // second round.
  for (const char* type : {"chrome", "firefox"}) {
    SCOPED_TRACE(type);
    const std::string workspaceName = std::string("w-") + type;
    useBrowser(workspaceName, type);
    ASSERT_THAT(home.AddInstance("a"), IsAnswer(200, "success", "null"));
    EXPECT_EQ(statusOf("a"), (nlohmann::json{{"name", "a"}, {"running", false}, {"pid", 0}}));

    const int pid = start("a");
    EXPECT_GT(pid, 0);
    EXPECT_EQ(statusOf("a")["running"], true);
    // What runs is refused what only a stopped instance may do.
    EXPECT_THAT(home.DeleteInstance("a"), refused("实例正在运行，请先停止"));
    EXPECT_THAT(home.RenameInstance("a", "b"), refused("实例正在运行，请先停止"));
    EXPECT_THAT(home.ExportInstance("a", u8string(sandbox.root() / "a.lumoset-profile")),
                refused("实例正在运行，请先停止"));

    // The same wait as in start(), around RestartInstance. The ended-by file is removed first, so
    // what is read afterwards was written during this restart.
    const int restarted = [&] {
      fs::remove(endedBy_);
      const fs::path ready = sandbox.root() / ("ready-" + std::to_string(++starts_));
      sandbox.set("LUMOSET_FAKE_READY", ready);
      EXPECT_THAT(home.RestartInstance("a"), IsAnswer(200, "success", "null"));
      for (int i = 0; i < 400 && !fs::exists(ready); ++i) std::this_thread::sleep_for(25ms);
      return statusOf("a")["pid"].get<int>();
    }();
    EXPECT_EQ(readText(endedBy_), "WM_CLOSE") << "the first browser was asked to close, not ended by force";
    EXPECT_GT(restarted, 0);
    EXPECT_NE(restarted, pid);
    EXPECT_FALSE(platform::processRunning(pid));

    // The file still says WM_CLOSE from the restart; left in place, it would let the next check
    // pass whatever the stop did.
    fs::remove(endedBy_);
    EXPECT_THAT(home.StopInstance("a"), IsAnswer(200, "success", "null"));
    EXPECT_EQ(readText(endedBy_), "WM_CLOSE");
    EXPECT_EQ(statusOf("a"), (nlohmann::json{{"name", "a"}, {"running", false}, {"pid", 0}}));
    EXPECT_THAT(home.StopInstance("a"), refused("实例未运行"));
  }
}

TEST_F(WindowsLifecycle, ABrowserThatWillNotCloseIsEndedByForceWithItsHelpersAndNothingElse) {
  sandbox.setText("LUMOSET_FAKE_TERM", "ignore");
  sandbox.setText("LUMOSET_FAKE_CHILD", "1");
  ASSERT_THAT(home.AddInstance("a"), IsAnswer(200, "success", "null"));
  const int pid = start("a");
  // Read before start("other") raises starts_, while the number still names the file of a's
  // browser.
  const std::string ready = readText(sandbox.root() / ("ready-" + std::to_string(starts_)));
  // The text is "ready " and the helper's pid, so skipping 6 characters turns "ready 4120" into
  // 4120.
  const int helper = std::stoi(ready.substr(6));
  ASSERT_GT(helper, 0);
  // A browser of another profile, which the stop must leave alone.
  ASSERT_THAT(home.AddInstance("other"), IsAnswer(200, "success", "null"));
  // Changed only once a's browser is up, so the new values reach the browser of "other" alone.
  sandbox.setText("LUMOSET_FAKE_TERM", "");
  sandbox.setText("LUMOSET_FAKE_CHILD", "");
  const int other = start("other");

  const auto begun = std::chrono::steady_clock::now();
  EXPECT_THAT(home.StopInstance("a"), IsAnswer(200, "success", "null"));
  // A lower bound on the whole call: a stop that used force at once would return well before 9
  // seconds.
  EXPECT_GE(std::chrono::steady_clock::now() - begun, 9s) << "the browser was given its time to close";
  EXPECT_FALSE(platform::processRunning(pid));
  EXPECT_FALSE(platform::processRunning(helper));
  EXPECT_TRUE(platform::processRunning(other));
  EXPECT_EQ(statusOf("other")["running"], true);
}

TEST_F(WindowsLifecycle, RenamingMovesTheProfileAndDeletingPutsItInTheRecycleBin) {
  ASSERT_THAT(home.AddInstance("a"), IsAnswer(200, "success", "null"));
  ASSERT_THAT(home.AddInstance("b"), IsAnswer(200, "success", "null"));
  writeText(data() / "team" / "a" / "Default" / "Cookies", "cookies");

  EXPECT_THAT(home.RenameInstance("a", "b"), refused("实例已存在"));
  EXPECT_THAT(home.RenameInstance("a", "工作 1"), IsAnswer(200, "success", "null"));
  // u8path is needed because Windows reads a plain narrow string as a path in its code page, not
  // as UTF-8.
  EXPECT_EQ(readText(data() / "team" / u8path("工作 1") / "Default" / "Cookies"), "cookies");
  EXPECT_FALSE(fs::exists(data() / "team" / "a"));
  // A name only Windows refuses.
  EXPECT_THAT(home.RenameInstance("b", "con"), refused("名称不合法"));

  EXPECT_THAT(home.DeleteInstance("工作 1"), IsAnswer(200, "success", "null"));
  EXPECT_FALSE(fs::exists(data() / "team" / u8path("工作 1")));
  if (!trash_.empty()) {
    EXPECT_EQ(readText(trash_ / "files" / u8path("工作 1") / "Default" / "Cookies"), "cookies")
        << "the profile is in the bin, whole";
  }
  EXPECT_THAT(home.PurgeInstance("b"), IsAnswer(200, "success", "null"));
  EXPECT_FALSE(fs::exists(data() / "team" / "b"));
}

// A directory held open can keep Windows from renaming or deleting it, so the watch runs before
// each change, and the change must still succeed.
TEST_F(WindowsLifecycle, WorkspacesAreRenamedAndDeletedWhileTheStatusWatchLooksAtThem) {
  ASSERT_THAT(home.AddInstance("a"), IsAnswer(200, "success", "null"));
  useBrowser("other", "chrome");
  ASSERT_THAT(home.AddInstance("b"), IsAnswer(200, "success", "null"));
  setCurrent("team");
  // The watch opens its directories on the first run of the repeated job.
  sendStatusChanges(home, std::chrono::milliseconds(1000));
  shell.runRepeatedJobs();

  EXPECT_THAT(home.RenameWorkspace("team", "团队"), IsAnswer(200, "success", "null"));
  EXPECT_TRUE(fs::exists(data() / u8path("团队") / "a"));
  EXPECT_FALSE(fs::exists(data() / "team"));
  shell.runRepeatedJobs();
  EXPECT_THAT(home.DeleteWorkspace("other"), IsAnswer(200, "success", "null"));
  EXPECT_FALSE(fs::exists(data() / "other"));
  // The job runs again after the deletion, when a directory it may have watched is gone.
  shell.runRepeatedJobs();
  // The watch follows the renamed workspace: a start there is seen.
  setCurrent("团队");
  const int pid = start("a");
  shell.runRepeatedJobs();
  EXPECT_GT(pid, 0);
  EXPECT_EQ(statusOf("a")["running"], true);
}

TEST_F(WindowsLifecycle, AnInstanceExportedComesBackAndIsCopiedWithItsFilesAndSettings) {
  ASSERT_THAT(home.AddInstance("a"), IsAnswer(200, "success", "null"));
  writeText(data() / "team" / "a" / "Local State", R"({"profile":{}})");
  writeText(data() / "team" / "a" / "Default" / "Cookies", "cookies");
  writeText(data() / "team" / "a" / "Default" / u8path("名字 带空格.txt"), "文本");
  // Cache content is put in the source so that the comparison below can show it is left out of
  // both copies.
  writeText(data() / "team" / "a" / "Default" / "Cache" / "data_0", "cached");
  const std::string archive = u8string(sandbox.root() / u8path("存档") / "a.lumoset-profile");
  fs::create_directories(sandbox.root() / u8path("存档"));

  ASSERT_THAT(home.ExportInstance("a", archive), IsAnswer(200, "success", "null"));
  ASSERT_THAT(home.ImportInstance(archive, "b"), IsAnswer(200, "success", "null"));
  ASSERT_THAT(home.DuplicateInstance("a", "c"), IsAnswer(200, "success", "null"));
  std::vector<std::string> kept = treeOf(data() / "team" / "a");
  // The prefix drops the Cache directory's own line as well as those below it, such as
  // Default/Cache/data_0. Whole lists are then compared, so an extra file in a copy fails just as
  // a lost one does.
  std::erase_if(kept, [](const std::string& line) { return line.starts_with("Default/Cache"); });
  EXPECT_EQ(treeOf(data() / "team" / "b"), kept);
  EXPECT_EQ(treeOf(data() / "team" / "c"), kept);
  EXPECT_EQ(readText(data() / "team" / "b" / "Default" / u8path("名字 带空格.txt")), "文本");
}

}  // namespace
}  // namespace lumoset
