// Opening a link in an instance through HomeEvent: only links of the kinds a browser opens
// reach it, each as one argument after the profile's own; a stopped instance starts with the
// link in place of its start pages, a running one gets the link from a process started with
// the same profile and the link alone; the desktop's activation token goes along.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/processes.h"
#include "support/answers.h"
#include "support/fake_browser.h"
#include "support/operations.h"

namespace lumoset {
namespace {

using testsupport::IsAnswer;
using testsupport::writeText;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class OpenUrlOperations : public testsupport::Operations {
 protected:
  OpenUrlOperations() {
    sandbox.set("LUMOSET_FAKE_RECORD", record());
    useBrowser(LUMOSET_FAKE_BROWSER, "chrome");
    fs::create_directories(data() / "team" / "a");
    writeText(data() / "team" / "settings.json",
              R"({"instances":{"a":{"startUrls":["https://start.example/"],"args":"--lang=fr"}}})");
  }
  ~OpenUrlOperations() override {
    for (int pid : platform::processDescendants(::getpid())) ::kill(pid, SIGKILL);
  }

  void useBrowser(const std::string& program, const std::string& type) {
    workspace("team", R"({"browserPath":")" + program + R"(","browserType":")" + type + R"(","workspace":"team"})");
    setCurrent("team");
  }

  std::string profile() const { return (data() / "team" / "a").string(); }

  // Starts "a" with a browser that holds its profile as Chromium does, once it holds it.
  void startHoldingAsChromium() {
    sandbox.setText("LUMOSET_FAKE_LOCK", "chromium");
    useBrowser(LUMOSET_FAKE_LOCKING_BROWSER, "chrome");
    ASSERT_THAT(home.StartInstance("a"), IsAnswer(200, "success", "null"));
    for (int i = 0; i < 500 && !fs::is_symlink(data() / "team" / "a" / "SingletonLock"); ++i) {
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(fs::is_symlink(data() / "team" / "a" / "SingletonLock"));
  }
};

TEST_F(OpenUrlOperations, OnlyLinksOfTheKindsABrowserOpensReachItAsOneArgument) {
  struct Case {
    std::string url;
    bool opened;
  };
  const Case cases[] = {
      {"https://example.com/a?b=c#d", true},
      {"http://例子.测试/路径", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"file:///tmp/a%20b.html", true},
      {"about:blank", true},
      {"https://example.com/\"quoted\"'s", true},
      {"https://example.com/--user-data-dir=/tmp/x", true},
      {"-https://example.com/", false},
      {"--user-data-dir=/tmp/x", false},
      {"--proxy-server=http://evil:1 https://example.com/", false},
      {"https://example.com/a b", false},
      {"https://example.com/\nhttps://evil.example/", false},
      {"https://example.com/\t", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<b>x</b>", false},
      {"chrome://settings", false},
      {"about:config", false},
      {"ftp://example.com/", false},
      {"https:///nohost", false},
      {"example.com", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    fs::remove(record());
    if (!c.opened) {
      EXPECT_THAT(home.OpenUrl("a", c.url), IsAnswer(1, "不支持的链接", "null"));
      std::this_thread::sleep_for(20ms);
      EXPECT_FALSE(fs::exists(record())) << "a browser was started";
      continue;
    }
    ASSERT_THAT(home.OpenUrl("a", c.url), IsAnswer(200, "success", "null"));
    // Stopped: the instance starts with its settings, the link in place of its start pages.
    const testsupport::LaunchRecord started = testsupport::waitForRecord(record());
    EXPECT_EQ(started.argv,
              (std::vector<std::string>{LUMOSET_FAKE_BROWSER, "--user-data-dir=" + profile(), "--lang=fr", c.url}));
    // The fake browser ends once it has written its record; until then it is a browser of the
    // profile that runs, which the next link would be handed to.
    const int pid = std::stoi(started.fields.at("pid"));
    for (int i = 0; i < 500 && platform::processRunning(pid); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(platform::processRunning(pid));
  }
}

TEST_F(OpenUrlOperations, TheInstanceHasToBeThereAndTheLinkIsCheckedFirst) {
  EXPECT_THAT(home.OpenUrl("typo", "https://example.com/"), IsAnswer(1, "实例不存在", "null"));
  EXPECT_THAT(home.OpenUrl("typo", "javascript:x"), IsAnswer(1, "不支持的链接", "null"));
  EXPECT_THAT(home.OpenUrl("..", "https://example.com/"), IsAnswer(1, "名称不合法", "null"));
  EXPECT_FALSE(fs::exists(data() / "team" / "typo"));
  EXPECT_FALSE(fs::exists(record()));
}

TEST_F(OpenUrlOperations, TheDesktopsActivationTokenGoesToTheBrowser) {
  sandbox.setText("XDG_ACTIVATION_TOKEN", "token-1");
  sandbox.setText("DESKTOP_STARTUP_ID", "startup-2");
  ASSERT_THAT(home.OpenUrl("a", "https://example.com/"), IsAnswer(200, "success", "null"));
  const testsupport::LaunchRecord started = testsupport::waitForRecord(record());
  EXPECT_EQ(started.fields.at("env.XDG_ACTIVATION_TOKEN"), "token-1");
  EXPECT_EQ(started.fields.at("env.DESKTOP_STARTUP_ID"), "startup-2");
}

// A password that came to Lumoset through its environment never reaches a browser, which runs
// pages and programs of others; the rest of the environment does.
TEST_F(OpenUrlOperations, TheBrowserGetsNoPasswordOfLumosetsEnvironment) {
  sandbox.setText("LUMOSET_REMOTE_PASSWORD", "pa55-w0rd");
  sandbox.setText("LUMOSET_REMOTE_SECRET", "another");
  sandbox.setText("XDG_ACTIVATION_TOKEN", "token-1");
  const auto expectNoPassword = [&](const char* how) {
    SCOPED_TRACE(how);
    const testsupport::LaunchRecord started = testsupport::waitForRecord(record());
    EXPECT_EQ(started.fields.count("env.LUMOSET_REMOTE_PASSWORD"), 0u);
    EXPECT_EQ(started.fields.count("env.LUMOSET_REMOTE_SECRET"), 0u);
    EXPECT_EQ(started.fields.at("env.XDG_ACTIVATION_TOKEN"), "token-1");
    fs::remove(record());
  };
  ASSERT_THAT(home.OpenUrl("a", "https://example.com/"), IsAnswer(200, "success", "null"));
  expectNoPassword("started");

  // The process that hands a link over to the browser that runs.
  ASSERT_NO_FATAL_FAILURE(startHoldingAsChromium());
  useBrowser(LUMOSET_FAKE_BROWSER, "chrome");
  ASSERT_THAT(home.OpenUrl("a", "https://example.com/new"), IsAnswer(200, "success", "null"));
  expectNoPassword("handed over");
}

TEST_F(OpenUrlOperations, ARunningBrowserGetsTheLinkFromAProcessOfTheSameProfileAndTheLinkAlone) {
  // A browser that holds the profile as Chromium does.
  ASSERT_NO_FATAL_FAILURE(startHoldingAsChromium());
  // The process that hands the link over is the recording one.
  useBrowser(LUMOSET_FAKE_BROWSER, "chrome");
  ASSERT_THAT(home.OpenUrl("a", "https://example.com/new"), IsAnswer(200, "success", "null"));
  const testsupport::LaunchRecord handed = testsupport::waitForRecord(record());
  EXPECT_EQ(handed.argv, (std::vector<std::string>{LUMOSET_FAKE_BROWSER, "--user-data-dir=" + profile(),
                                                   "https://example.com/new"}));

  // Firefox's the same way, with its own profile arguments.
  fs::remove(record());
  useBrowser(LUMOSET_FAKE_BROWSER, "firefox");
  ASSERT_THAT(home.OpenUrl("a", "about:blank"), IsAnswer(200, "success", "null"));
  EXPECT_EQ(testsupport::waitForRecord(record()).argv,
            (std::vector<std::string>{LUMOSET_FAKE_BROWSER, "--profile", profile(), "about:blank"}));
}

}  // namespace
}  // namespace lumoset
