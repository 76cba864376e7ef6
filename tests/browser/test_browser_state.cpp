// The running status read from the browsers' profile locks, and stopping a browser.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "browser/browser_state.h"
#include "browser/browser_stop.h"
#include "instances/status_watch.h"
#include "platform/host.h"
#include "platform/processes.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(LockTargets, ChromiumLinksNameHostAndPid) {
  struct Case {
    std::string target;
    bool valid;
    std::string host;
    int pid;
  } cases[] = {
      {"box-4242", true, "box", 4242}, {"my-host-name-7", true, "my-host-name", 7},
      {"box-", false, "", 0},          {"-12", false, "", 0},
      {"box-12x", false, "", 0},       {"box-0", false, "", 0},
      {"box", false, "", 0},           {"box-99999999999", false, "", 0},
  };
  for (const Case& c : cases) {
    const auto owner = parseChromiumLock(c.target);
    ASSERT_EQ(owner.has_value(), c.valid) << c.target;
    if (c.valid) {
      EXPECT_EQ(owner->host, c.host) << c.target;
      EXPECT_EQ(owner->pid, c.pid) << c.target;
    }
  }
}

TEST(LockTargets, FirefoxLinksNameAddressAndPid) {
  struct Case {
    std::string target;
    bool valid;
    std::string host;
    int pid;
  } cases[] = {
      {"127.0.1.1:+3180", true, "127.0.1.1", 3180},
      {"10.0.0.2:77", true, "10.0.0.2", 77},
      {"::1:+5", true, "::1", 5},
      {"127.0.0.1:+", false, "", 0},
      {"127.0.0.1:+-5", false, "", 0},
      {"nocolon", false, "", 0},
      {":+5", false, "", 0},
  };
  for (const Case& c : cases) {
    const auto owner = parseFirefoxLock(c.target);
    ASSERT_EQ(owner.has_value(), c.valid) << c.target;
    if (c.valid) {
      EXPECT_EQ(owner->host, c.host) << c.target;
      EXPECT_EQ(owner->pid, c.pid) << c.target;
    }
  }
}

TEST(LockTargets, ProfileNamedByTheArgumentsAsBrowsersReadThem) {
  using Args = std::vector<std::string>;
  struct Case {
    Args arguments;
    std::optional<std::string> profile;
  } cases[] = {
      {{"chromium", "--user-data-dir=/d/a"}, "/d/a"},
      {{"firefox", "--profile", "/d/b"}, "/d/b"},
      {{"firefox", "-profile", "rel"}, "rel"},
      {{"firefox", "--profile=/d/c"}, "/d/c"},
      {{"chromium", "--user-data-dir=/d/a", "--user-data-dir=/d/z"}, "/d/z"},
      {{"firefox", "--profile"}, std::nullopt},
      {{"--user-data-dir=/d/a"}, std::nullopt},  // the program itself is not an argument
      {{"chromium", "--incognito"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(profileNamedBy(c.arguments), c.profile) << c.arguments.size();
}

// A fake browser started as a child of the test, in a session of its own (as Lumoset starts
// browsers) or in the test's own process group.
struct Browser {
  int pid = 0;
};

class BrowserStateTest : public testsupport::SandboxTest {
 protected:
  void TearDown() override {
    for (int pid : started_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  std::string profile(const std::string& name) {
    const fs::path path = work() / name;
    fs::create_directories(path);
    return path.string();
  }

  // Starts the fake with the given arguments and LUMOSET_FAKE_* settings; waits until it is
  // ready (its lock made) unless told otherwise.
  int start(std::vector<std::string> arguments, std::vector<std::pair<std::string, std::string>> env,
            bool ownSession = true, bool waitReady = true) {
    const std::string ready = (work() / ("ready-" + std::to_string(++count_))).string();
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (ownSession) ::setsid();
      ::setenv("LUMOSET_FAKE_READY", ready.c_str(), 1);
      for (const auto& [key, value] : env) ::setenv(key.c_str(), value.c_str(), 1);
      std::vector<char*> argv;
      std::string program = LUMOSET_FAKE_LOCKING_BROWSER;
      argv.push_back(program.data());
      for (std::string& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    started_.push_back(pid);
    if (waitReady) {
      for (int i = 0; i < 500 && !fs::exists(ready); ++i) std::this_thread::sleep_for(10ms);
      EXPECT_TRUE(fs::exists(ready)) << "the fake browser did not get ready";
    }
    return pid;
  }

  // Waits for a child of the test to end and reaps it.
  void reap(int pid) {
    ::waitpid(pid, nullptr, 0);
    std::erase(started_, pid);
  }

 private:
  std::vector<int> started_;
  int count_ = 0;
};

TEST_F(BrowserStateTest, AHeldLockOfEitherKindIsARunningBrowserWithItsPid) {
  const std::string chromium = profile("c");
  const std::string firefox = profile("f");
  const int c = start({"--user-data-dir=" + chromium}, {{"LUMOSET_FAKE_LOCK", "chromium"}});
  const int f = start({"--profile", firefox}, {{"LUMOSET_FAKE_LOCK", "firefox"}});

  const BrowserState cs = probeProfile(chromium);
  EXPECT_TRUE(cs.running);
  EXPECT_EQ(cs.pid, c);
  const BrowserState fsState = probeProfile(firefox);
  EXPECT_TRUE(fsState.running);
  EXPECT_EQ(fsState.pid, f);
  // The other profile of the same workspace is not running.
  EXPECT_FALSE(probeProfile(profile("idle")).running);
}

TEST_F(BrowserStateTest, ABrowserWhoseTitleJoinsItsArgumentsIsKnownByItsProfile) {
  // Chromium may write its arguments back as one blank-separated text; a profile whose path
  // holds a blank, or is the start of another's, is still told apart.
  const std::string spaced = profile("my profile");
  const std::string other = profile("my profile2");
  const int c = start({"--user-data-dir=" + spaced, "--no-sandbox"},
                      {{"LUMOSET_FAKE_LOCK", "chromium"}, {"LUMOSET_FAKE_TITLE", "joined"}});
  const int last = start({"--no-sandbox", "--user-data-dir=" + other},
                         {{"LUMOSET_FAKE_LOCK", "chromium"}, {"LUMOSET_FAKE_TITLE", "joined"}});
  ASSERT_EQ(testsupport::readText(fs::path("/proc") / std::to_string(c) / "cmdline").find('\0'),
            testsupport::readText(fs::path("/proc") / std::to_string(c) / "cmdline").size() - 1)
      << "the title is one text";
  EXPECT_TRUE(processUsesProfile(c, spaced));
  EXPECT_FALSE(processUsesProfile(c, other));
  EXPECT_TRUE(processUsesProfile(last, other));
  EXPECT_FALSE(processUsesProfile(last, spaced));
  EXPECT_EQ(probeProfile(spaced).pid, c);
  EXPECT_EQ(probeProfile(other).pid, last);
}

TEST_F(BrowserStateTest, LocksThatProveNothingCountAsNotRunning) {
  // A Chromium lock left behind by a browser that ended.
  const std::string stale = profile("stale");
  const int c = start({"--user-data-dir=" + stale}, {{"LUMOSET_FAKE_LOCK", "chromium"}});
  ::kill(c, SIGTERM);
  reap(c);
  ASSERT_TRUE(fs::is_symlink(fs::path(stale) / "SingletonLock"));
  EXPECT_FALSE(probeProfile(stale).running);

  // Firefox's .parentlock kept after its end, with no record lock on it.
  const std::string ended = profile("ended");
  const int f = start({"--profile", ended}, {{"LUMOSET_FAKE_LOCK", "firefox"}});
  ::kill(f, SIGTERM);
  reap(f);
  ASSERT_TRUE(fs::exists(fs::path(ended) / ".parentlock"));
  EXPECT_FALSE(probeProfile(ended).running);

  // A lock naming a live browser of another profile, under this host and another.
  const std::string other = profile("other");
  const int live = start({"--user-data-dir=" + other}, {{"LUMOSET_FAKE_LOCK", "chromium"}});
  const std::string host = platform::hostName();
  const std::string foreign = profile("foreign");
  fs::create_symlink("elsewhere.example-" + std::to_string(live), fs::path(foreign) / "SingletonLock");
  EXPECT_FALSE(probeProfile(foreign).running);
  const std::string borrowed = profile("borrowed");
  fs::create_symlink(host + "-" + std::to_string(live), fs::path(borrowed) / "SingletonLock");
  EXPECT_FALSE(probeProfile(borrowed).running) << "the pid belongs to a browser of another profile";

  // A pid reused by an unrelated program.
  const std::string reused = profile("reused");
  fs::create_symlink(host + "-" + std::to_string(::getpid()), fs::path(reused) / "SingletonLock");
  fs::create_symlink("127.0.0.1:+" + std::to_string(::getpid()), fs::path(reused) / "lock");
  EXPECT_FALSE(probeProfile(reused).running);
}

TEST_F(BrowserStateTest, ABrowserThisProgramStartedCountsBeforeItsLockExists) {
  const std::string slow = profile("slow");
  const int pid = start({"--user-data-dir=" + slow}, {{"LUMOSET_FAKE_LOCK", "none"}});
  EXPECT_FALSE(probeProfile(slow).running);
  const BrowserState state = probeProfile(slow, pid);
  EXPECT_TRUE(state.running);
  EXPECT_EQ(state.pid, pid);
  // A started pid that is not a browser of this profile does not count.
  EXPECT_FALSE(probeProfile(profile("else"), pid).running);
}

TEST_F(BrowserStateTest, StoppingEndsTheBrowserAsAskedOrByForce) {
  struct Case {
    const char* name;
    const char* browserType;
    std::vector<std::pair<std::string, std::string>> env;
    bool ownSession;
  } cases[] = {
      {"quits when asked", "chrome", {{"LUMOSET_FAKE_LOCK", "chromium"}}, true},
      {"ignores the request, own group",
       "chrome",
       {{"LUMOSET_FAKE_LOCK", "chromium"}, {"LUMOSET_FAKE_TERM", "ignore"}},
       true},
      {"ignores the request, in the test's group",
       "firefox",
       {{"LUMOSET_FAKE_LOCK", "firefox"}, {"LUMOSET_FAKE_TERM", "ignore"}},
       false},
  };
  StopTimes quick;
  quick.grace = 500ms;
  quick.afterKill = 3000ms;
  quick.poll = 10ms;
  for (const Case& c : cases) {
    const std::string dirName = profile(c.name);
    auto env = c.env;
    env.emplace_back("LUMOSET_FAKE_CHILD", "1");
    const int pid = start({"--user-data-dir=" + dirName, "--profile", dirName}, env, c.ownSession);
    std::this_thread::sleep_for(50ms);  // its child is started before it gets ready
    const std::vector<int> helpers = platform::processDescendants(pid);
    ASSERT_EQ(helpers.size(), 1u) << c.name;

    const Result<void> stopped = stopBrowser(pid, c.browserType, quick);
    EXPECT_TRUE(stopped.ok()) << c.name << ": " << (stopped ? "" : stopped.error().text);
    EXPECT_FALSE(platform::processRunning(pid)) << c.name;
    EXPECT_FALSE(probeProfile(dirName).running) << c.name;
    if (c.ownSession || c.env.size() > 1) {
      // Forced, or the leader of its own group: what it started ends with it (SIGKILL is
      // delivered on its own time, so it gets a moment).
      for (int helper : helpers) {
        for (int i = 0; i < 300 && platform::processRunning(helper); ++i) std::this_thread::sleep_for(10ms);
        EXPECT_FALSE(platform::processRunning(helper)) << c.name;
      }
    }
    reap(pid);
  }
  // This test process was never a target.
  EXPECT_TRUE(platform::processRunning(::getpid()));
}

// Chromium takes SIGTERM for the end of the desktop's session and ends at once, leaving the
// cookies it has not written yet unwritten; SIGINT makes it quit as its user does, writing them.
// Firefox ends at once on either, so it gets the usual request.
TEST_F(BrowserStateTest, EachBrowserIsAskedToQuitTheWayItQuitsWithItsDataWritten) {
  struct Case {
    const char* browserType;
    const char* lock;
    const char* signal;
  } cases[] = {
      {"chrome", "chromium", "SIGINT"},
      {"edge", "chromium", "SIGINT"},
      {"firefox", "firefox", "SIGTERM"},
  };
  for (const Case& c : cases) {
    const std::string dirName = profile(std::string("asked-") + c.browserType);
    const fs::path endedBy = work() / (std::string("ended-by-") + c.browserType);
    const int pid = start({"--user-data-dir=" + dirName, "--profile", dirName},
                          {{"LUMOSET_FAKE_LOCK", c.lock}, {"LUMOSET_FAKE_ENDED_BY", endedBy.string()}});
    const Result<void> stopped = stopBrowser(pid, c.browserType);
    EXPECT_TRUE(stopped.ok()) << c.browserType << ": " << (stopped ? "" : stopped.error().text);
    reap(pid);
    EXPECT_EQ(testsupport::readText(endedBy), c.signal) << c.browserType;
  }
}

// The status kept between reads: whatever makes or removes a lock, an instance or the
// workspace between two reads, the next read tells, and a read with nothing changed keeps
// its version.
class StatusWatchTest : public BrowserStateTest {
 protected:
  std::string workspaceDir() const { return (data() / "ws").string(); }
  std::string instance(const std::string& name) {
    const fs::path path = data() / "ws" / name;
    fs::create_directories(path);
    return path.string();
  }
  StatusReading read(const std::string& workspace = "ws") {
    auto reading = watch.read(workspace, (data() / workspace).string());
    EXPECT_TRUE(reading.ok());
    return reading.ok() ? std::move(reading).value() : StatusReading{};
  }
  // "name:pid" for each instance, pid 0 when not running.
  static std::vector<std::string> summary(const StatusReading& reading) {
    std::vector<std::string> out;
    for (const InstanceState& i : reading.instances) {
      out.push_back(i.name + ":" + std::to_string(i.state.running ? i.state.pid : 0));
    }
    return out;
  }
  using Names = std::vector<std::string>;

  std::shared_ptr<Launches> launches = std::make_shared<Launches>();
  StatusWatch watch{launches};
};

TEST_F(StatusWatchTest, BrowsersStartedAndEndedByOthersAreSeenOnTheNextRead) {
  const std::string a = instance("a");
  const std::string b = instance("b");
  const StatusReading first = read();
  EXPECT_EQ(summary(first), (Names{"a:0", "b:0"}));
  EXPECT_EQ(read().version, first.version) << "nothing changed";

  // Started by hand: only its lock tells.
  const int chromium = start({"--user-data-dir=" + a}, {{"LUMOSET_FAKE_LOCK", "chromium"}});
  const int firefox = start({"--profile", b}, {{"LUMOSET_FAKE_LOCK", "firefox"}});
  const StatusReading running = read();
  EXPECT_EQ(summary(running), (Names{"a:" + std::to_string(chromium), "b:" + std::to_string(firefox)}));
  EXPECT_GT(running.version, first.version);
  EXPECT_EQ(read().version, running.version);

  // Killed: Chromium's lock stays behind and no change of the directory tells; Firefox ended
  // as asked removes its link.
  ::kill(chromium, SIGKILL);
  reap(chromium);
  ::kill(firefox, SIGTERM);
  reap(firefox);
  ASSERT_TRUE(fs::is_symlink(fs::path(a) / "SingletonLock"));
  const StatusReading ended = read();
  EXPECT_EQ(summary(ended), (Names{"a:0", "b:0"}));
  EXPECT_GT(ended.version, running.version);

  // Started again over the stale lock, which the browser replaces.
  const int again = start({"--user-data-dir=" + a}, {{"LUMOSET_FAKE_LOCK", "chromium"}});
  EXPECT_EQ(summary(read()), (Names{"a:" + std::to_string(again), "b:0"}));
}

TEST_F(StatusWatchTest, ABrowserThisProgramStartedCountsBeforeItHasALock) {
  const std::string a = instance("a");
  read();
  const int pid = start({"--user-data-dir=" + a}, {{"LUMOSET_FAKE_LOCK", "none"}});
  EXPECT_EQ(summary(read()), (Names{"a:0"})) << "no lock, and not started by this program";
  launches->remember(a, pid);
  EXPECT_EQ(summary(read()), (Names{"a:" + std::to_string(pid)}));
}

TEST_F(StatusWatchTest, InstancesMadeRemovedOrRenamedOnDiskAreListedOnTheNextRead) {
  instance("b");
  const StatusReading first = read();
  EXPECT_EQ(summary(first), (Names{"b:0"}));

  const std::string a = instance("a");
  EXPECT_EQ(summary(read()), (Names{"a:0", "b:0"}));
  fs::rename(data() / "ws" / "b", data() / "ws" / "c");
  const StatusReading renamed = read();
  EXPECT_EQ(summary(renamed), (Names{"a:0", "c:0"}));
  // The renamed instance is still watched under its new name.
  const int pid = start({"--user-data-dir=" + (data() / "ws" / "c").string()}, {{"LUMOSET_FAKE_LOCK", "chromium"}});
  EXPECT_EQ(summary(read()), (Names{"a:0", "c:" + std::to_string(pid)}));
  fs::remove_all(a);
  EXPECT_EQ(summary(read()), (Names{"c:" + std::to_string(pid)}));
  EXPECT_GT(read().version, first.version);
}

TEST_F(StatusWatchTest, AnotherWorkspaceOrOneMadeAgainIsReadAfresh) {
  instance("a");
  fs::create_directories(data() / "other" / "x");
  EXPECT_EQ(summary(read()), (Names{"a:0"}));
  EXPECT_EQ(summary(read("other")), (Names{"x:0"}));
  EXPECT_EQ(summary(read()), (Names{"a:0"}));

  // The workspace removed: its listing fails as ListInstance's does; made again, it is
  // watched again.
  fs::remove_all(data() / "ws");
  EXPECT_FALSE(watch.read("ws", workspaceDir()).ok());
  const std::string b = instance("b");
  EXPECT_EQ(summary(read()), (Names{"b:0"}));
  const int pid = start({"--user-data-dir=" + b}, {{"LUMOSET_FAKE_LOCK", "chromium"}});
  EXPECT_EQ(summary(read()), (Names{"b:" + std::to_string(pid)}));
}

}  // namespace
}  // namespace lumoset
