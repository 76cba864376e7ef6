// An instance started from its launcher as the desktop starts it: gtk-launch, on a virtual
// display, finds the entry by its desktop id in the data home's applications directory and
// runs its Exec, the built program's command line, which starts the workspace's browser (the
// fake one) on the instance's profile. Nothing that the start runs outlives the test.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "launchers/launcher_entry.h"
#include "platform/processes.h"
#include "support/fake_browser.h"
#include "support/run_program.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

using testsupport::readText;
using testsupport::writeText;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A program of the system, by its absolute path (the sandbox's PATH has only its own bin/).
std::optional<std::string> systemProgram(const std::string& name) {
  for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"}) {
    const fs::path path = fs::path(dir) / name;
    if (::access(path.c_str(), X_OK) == 0) return path.string();
  }
  return std::nullopt;
}

class DesktopLaunch : public testsupport::SandboxTest {
 protected:
  DesktopLaunch() {
    // What the start leaves running is handed to this process when its parent ends, rather
    // than to init: the test sees it, waits for it and ends it.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // No session bus (nothing is activated or autolaunched for the test), no accessibility
    // bus, no settings daemon.
    sandbox.setText("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root() / "no-bus").string());
    sandbox.setText("NO_AT_BRIDGE", "1");
    sandbox.setText("GSETTINGS_BACKEND", "memory");
    sandbox.setText("GIO_USE_VFS", "local");
  }

  ~DesktopLaunch() override {
    for (int pid : platform::processDescendants(::getpid())) {
      if (pid != xvfb_) ::kill(pid, SIGKILL);
    }
    if (xvfb_ > 0) ::kill(xvfb_, SIGTERM);
    while (::waitpid(-1, nullptr, 0) > 0) {
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }

  // Starts a private Xvfb and points DISPLAY at it.
  void startDisplay() {
    const std::optional<std::string> xvfb = systemProgram("Xvfb");
    ASSERT_TRUE(xvfb.has_value()) << "Xvfb is not installed";
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    xvfb_ = ::fork();
    if (xvfb_ == 0) {
      ::close(pipeFds[0]);
      ::dup2(pipeFds[1], 3);
      const int null = ::open("/dev/null", O_RDWR);
      for (int fd : {0, 1, 2}) ::dup2(null, fd);
      ::execl(xvfb->c_str(), "Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    // -displayfd: the display's number and a line end, once it accepts connections.
    std::string number;
    pollfd ready{pipeFds[0], POLLIN, 0};
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < giveUp) {
      if (::poll(&ready, 1, 1000) <= 0) continue;
      char buffer[16];
      const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb gave no display";
    sandbox.setText("DISPLAY", ":" + number.substr(0, number.find('\n')));
  }

  // Every process below this one but the display: what the start left running.
  std::vector<int> leftRunning() const {
    std::vector<int> left;
    for (int pid : platform::processDescendants(::getpid())) {
      if (pid != xvfb_) left.push_back(pid);
    }
    return left;
  }

  // Waits (10 s at most) until the start has left nothing running, reaping what ended.
  std::vector<int> waitUntilAllEnded() {
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      for (int pid : leftRunning()) ::waitpid(pid, nullptr, WNOHANG);
      std::vector<int> left = leftRunning();
      if (left.empty() || std::chrono::steady_clock::now() > giveUp) return left;
      std::this_thread::sleep_for(20ms);
    }
  }

  pid_t xvfb_ = -1;
};

TEST_F(DesktopLaunch, GtkLaunchStartsTheInstanceThroughTheProgramAndLeavesNothingRunning) {
  const std::optional<std::string> gtkLaunch = systemProgram("gtk-launch");
  ASSERT_TRUE(gtkLaunch.has_value()) << "gtk-launch is not installed";
  startDisplay();
  if (HasFatalFailure()) return;

  const fs::path browser = root() / "bin" / "fake browser";
  testsupport::installFakeBrowser(browser);
  const std::string workspace = "工作 \"$W\" 100%";
  const std::string instance = "实例 `a` \\ b";
  struct Case {
    const char* name;
    bool dataHome;
  };
  for (const Case& c : {Case{"WorkingDirectory", false}, Case{"DataHome", true}}) {
    SCOPED_TRACE(c.name);
    const fs::path home = root() / "data-home" / "lumoset";
    fs::create_directories(home);
    const fs::path workDir = fs::canonical(c.dataHome ? home : work());
    const fs::path dataDir = workDir / "data";
    const fs::path profile = dataDir / workspace / instance;
    fs::create_directories(profile);
    writeText(
        dataDir / workspace / "workspace.json",
        nlohmann::json{{"browserPath", browser.string()}, {"browserType", "chrome"}, {"workspace", workspace}}.dump());

    const Launcher launcher{{LUMOSET_PROGRAM, c.dataHome, workDir.string()}, dataDir.string(), workspace, instance};
    const std::string file = launcherFileName(launcher.dataDir, workspace, instance);
    writeText(root() / "data-home" / "applications" / file, launcherText(launcher));
    const fs::path record = root() / (std::string("record-") + c.name);
    sandbox.set("LUMOSET_FAKE_RECORD", record);

    // The desktop id: the file's name without ".desktop".
    const testsupport::ProgramRun run =
        testsupport::runProgram(*gtkLaunch, {file.substr(0, file.size() - std::string(".desktop").size())});
    EXPECT_EQ(run.status, 0) << run.out << run.err;

    const testsupport::LaunchRecord started = testsupport::waitForRecord(record);
    EXPECT_EQ(started.argv, (std::vector<std::string>{browser.string(), "--user-data-dir=" + profile.string()}));
    EXPECT_EQ(waitUntilAllEnded(), std::vector<int>{}) << "the start left processes running";
  }
}

// A launcher's start where the profile needs the user's answer, or fails: the built program,
// run as the entry runs it (with --ask), shows its dialog on the virtual display; the test
// finds it by its title, keeps a screenshot of it in the build's tests directory, answers it by
// keyboard and reads the outcome from the fake browser's record.
TEST_F(DesktopLaunch, ALaunchersStartAsksInADialogAndShowsAFailureInOne) {
  const std::optional<std::string> xdotool = systemProgram("xdotool");
  ASSERT_TRUE(xdotool.has_value()) << "xdotool is not installed";
  const std::optional<std::string> import = systemProgram("import");
  startDisplay();
  if (HasFatalFailure()) return;
  sandbox.setText("LUMOSET_FAKE_VERSION", "120.0.1");

  const fs::path browser = root() / "bin" / "fake browser";
  testsupport::installFakeBrowser(browser);
  struct Case {
    const char* name;
    bool browserThere;
    std::vector<std::string> keys;  // pressed once the dialog has the focus
    int status;
    bool started;
  };
  const Case cases[] = {
      // The default button is 取消: Return alone would not start.
      {"StartAnyway", true, {"Tab", "Return"}, 0, true},
      {"CancelByEscape", true, {"Escape"}, 1, false},
      {"CancelByReturn", true, {"Return"}, 1, false},
      // The one button 确定 closes the message.
      {"MissingBrowser", false, {"Return"}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path workDir = fs::canonical(work());
    const std::string workspace = c.name;
    const fs::path profile = workDir / "data" / workspace / "a";
    fs::create_directories(profile);
    writeText(profile / "Last Version", "121.0.1");
    const fs::path program = c.browserThere ? browser : root() / "bin" / "no such browser";
    writeText(
        workDir / "data" / workspace / "workspace.json",
        nlohmann::json{{"browserPath", program.string()}, {"browserType", "chrome"}, {"workspace", workspace}}.dump());
    const fs::path record = root() / (std::string("record-") + c.name);
    sandbox.set("LUMOSET_FAKE_RECORD", record);

    const Launcher launcher{{LUMOSET_PROGRAM, false, workDir.string()}, (workDir / "data").string(), workspace, "a"};
    const std::vector<std::string> argv = launcherCommand(launcher);
    std::future<testsupport::ProgramRun> start = std::async(std::launch::async, [&argv] {
      return testsupport::runProgram(argv.front(), std::vector<std::string>(argv.begin() + 1, argv.end()));
    });
    const testsupport::ProgramRun found =
        testsupport::runProgram(*xdotool, {"search", "--sync", "--onlyvisible", "--name", "^Lumoset$"});
    ASSERT_EQ(found.status, 0) << found.err;
    const std::string window = found.out.substr(0, found.out.find('\n'));
    ASSERT_EQ(testsupport::runProgram(*xdotool, {"windowfocus", "--sync", window}).status, 0);
    if (import) {
      const fs::path shot = fs::path(LUMOSET_SCREENSHOT_DIR) / (std::string("launcher-dialog-") + c.name + ".png");
      EXPECT_EQ(testsupport::runProgram(*import, {"-window", "root", shot.string()}).status, 0);
    }
    std::vector<std::string> keys = {"key"};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    EXPECT_EQ(testsupport::runProgram(*xdotool, keys).status, 0);

    const testsupport::ProgramRun run = start.get();
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    if (c.started) {
      const testsupport::LaunchRecord started = testsupport::waitForRecord(record);
      EXPECT_EQ(started.argv, (std::vector<std::string>{browser.string(), "--user-data-dir=" + profile.string()}));
    } else {
      EXPECT_FALSE(fs::exists(record));
      EXPECT_FALSE(run.err.empty());
    }
    EXPECT_EQ(waitUntilAllEnded(), std::vector<int>{}) << "the start left processes running";
  }
}

}  // namespace
}  // namespace lumoset
