// Windows: the running status read from the lock files the Windows builds of the browsers hold
// open, and stopping a browser by closing its windows, against a fake browser that holds its
// profile as each real one does.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "browser/browser_state.h"
#include "browser/browser_stop.h"
#include "platform/launch.h"
#include "platform/processes.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::Sandbox;
using testsupport::u8string;

// A fake browser started for a profile, ended by force when the test is done with it.
struct Started {
  int pid = 0;
  int helper = 0;  // its helper process, when asked for one
};

class WindowsBrowserState : public ::testing::Test {
 protected:
  WindowsBrowserState() {
    profile_ = sandbox_.root() / "data" / "team" / "a";
    fs::create_directories(profile_);
    ready_ = sandbox_.root() / "ready";
    endedBy_ = sandbox_.root() / "ended-by";
    sandbox_.set("LUMOSET_FAKE_READY", ready_);
    sandbox_.set("LUMOSET_FAKE_ENDED_BY", endedBy_);
  }
  ~WindowsBrowserState() override {
    for (const int pid : started_) (void)platform::signalProcess(pid, platform::Signal::Kill);
    for (const int pid : started_) waitUntilEnded(pid);
  }

  // Starts the fake browser as Lumoset starts a browser of the kind, and waits for its lock.
  Started start(const std::string& lock, const std::string& kind) {
    sandbox_.set("LUMOSET_FAKE_LOCK", lock);
    fs::remove(ready_);
    const std::vector<std::string> arguments = kind == "firefox"
                                                   ? std::vector<std::string>{"--profile", u8string(profile_)}
                                                   : std::vector<std::string>{"--user-data-dir=" + u8string(profile_)};
    const Result<int> pid =
        platform::launchDetached(u8string(testsupport::besideThisProgram(LUMOSET_FAKE_LOCKING_BROWSER)), arguments);
    EXPECT_TRUE(pid.ok()) << pid.error().text;
    if (!pid) return {};
    started_.push_back(*pid);
    for (int i = 0; i < 200 && !fs::exists(ready_); ++i) std::this_thread::sleep_for(50ms);
    const std::string ready = testsupport::readText(ready_);
    EXPECT_EQ(ready.rfind("ready ", 0), 0u) << "the fake browser never became ready: " << ready;
    Started out{*pid, 0};
    if (ready.size() > 6) out.helper = std::stoi(ready.substr(6));
    if (out.helper > 0) started_.push_back(out.helper);
    return out;
  }

  static bool waitUntilEnded(int pid) {
    for (int i = 0; i < 200; ++i) {
      if (!platform::processRunning(pid)) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  Sandbox sandbox_;
  fs::path profile_, ready_, endedBy_;
  std::vector<int> started_;
};

TEST_F(WindowsBrowserState, AHeldLockFileIsARunningBrowserKnownByItsMainProcess) {
  struct Case {
    const char* lock;
    const char* kind;
    const char* file;
  } cases[] = {{"chromium", "chrome", "lockfile"}, {"firefox", "firefox", "parent.lock"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lock);
    sandbox_.set("LUMOSET_FAKE_CHILD", "1");
    const Started browser = start(c.lock, c.kind);
    ASSERT_GT(browser.pid, 0);
    ASSERT_GT(browser.helper, 0);
    // The helper names the same profile; the state names the main process all the same.
    EXPECT_TRUE(processUsesProfile(browser.helper, u8string(profile_)));
    const BrowserState state = probeProfile(u8string(profile_));
    EXPECT_TRUE(state.running);
    EXPECT_EQ(state.pid, browser.pid);
    EXPECT_TRUE(heldByRunningBrowser(c.kind, u8string(profile_)));

    // Ended by force, as by a crash: the system closes the file and it goes with it.
    ASSERT_TRUE(platform::signalProcess(browser.pid, platform::Signal::Kill).ok());
    ASSERT_TRUE(waitUntilEnded(browser.pid));
    EXPECT_FALSE(fs::exists(profile_ / c.file));
    EXPECT_FALSE(heldByRunningBrowser(c.kind, u8string(profile_)));
    // Its helper still names the profile, but holds no lock: not running.
    EXPECT_FALSE(probeProfile(u8string(profile_)).running);
    (void)platform::signalProcess(browser.helper, platform::Signal::Kill);
    ASSERT_TRUE(waitUntilEnded(browser.helper));
  }
}

TEST_F(WindowsBrowserState, LockFilesThatNobodyHoldsProveNothing) {
  // Left behind by a browser of another system, or copied with the profile.
  testsupport::writeText(profile_ / "lockfile", "");
  testsupport::writeText(profile_ / "parent.lock", "");
  EXPECT_FALSE(probeProfile(u8string(profile_)).running);
  EXPECT_FALSE(heldByRunningBrowser("chrome", u8string(profile_)));
  EXPECT_FALSE(heldByRunningBrowser("firefox", u8string(profile_)));

  // A browser that holds no lock counts while this program knows it launched it.
  const Started browser = start("none", "chrome");
  ASSERT_GT(browser.pid, 0);
  EXPECT_FALSE(probeProfile(u8string(profile_)).running);
  const BrowserState launched = probeProfile(u8string(profile_), browser.pid);
  EXPECT_TRUE(launched.running);
  EXPECT_EQ(launched.pid, browser.pid);
}

TEST_F(WindowsBrowserState, StoppingClosesTheWindowsOrEndsTheBrowserAndItsHelpersByForce) {
  const StopTimes quick{1500ms, 5000ms, 2000ms, 50ms};
  struct Case {
    const char* name;
    const char* term;    // LUMOSET_FAKE_TERM
    const char* window;  // LUMOSET_FAKE_WINDOW
    bool asked;          // ends on its own, having been asked
  } cases[] = {
      {"closes on WM_CLOSE", "", "", true},
      {"ignores WM_CLOSE", "ignore", "", false},
      {"has no window", "", "none", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sandbox_.set("LUMOSET_FAKE_TERM", c.term);
    sandbox_.set("LUMOSET_FAKE_WINDOW", c.window);
    sandbox_.set("LUMOSET_FAKE_CHILD", "1");
    fs::remove(endedBy_);
    const Started browser = start("chromium", "chrome");
    ASSERT_GT(browser.pid, 0);
    const Result<void> stopped = stopBrowser(browser.pid, "chrome", quick);
    EXPECT_TRUE(stopped.ok()) << stopped.error().text;
    EXPECT_FALSE(platform::processRunning(browser.pid));
    EXPECT_EQ(fs::exists(endedBy_), c.asked);
    // What it started goes with it when it is ended by force.
    if (!c.asked) {
      EXPECT_TRUE(waitUntilEnded(browser.helper));
    }
    EXPECT_FALSE(probeProfile(u8string(profile_)).running);
    (void)platform::signalProcess(browser.helper, platform::Signal::Kill);
    ASSERT_TRUE(waitUntilEnded(browser.helper));
  }
}

}  // namespace
}  // namespace lumoset
