// Debian's chromium started by a start of an instance made from an archive whose manifest
// carries arguments that make it run a shell as the user (its renderer's command prefix).
// Imported without the user's agreement, the instance starts, its page is drawn by a renderer
// of its own, and the shell never runs; imported with it, the shell runs, which shows that the
// fixture sees the fault. The browser's headless mode and (as root) --no-sandbox are the test's
// own workspace settings; the page is served by the test on loopback.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/processes.h"
#include "platform/tree_archive.h"
#include "store/profile_manifest.h"
#include "support/answers.h"
#include "support/loopback_listener.h"
#include "support/operations.h"

namespace lumoset {
namespace {

using testsupport::IsAnswer;
using testsupport::writeText;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Serves a page whose image only a renderer that parsed it asks for: that request says a
// renderer of the browser ran.
class PageServer {
 public:
  PageServer() {
    const testsupport::LoopbackListener listener = testsupport::listenOnLoopback(16, "the page server");
    fd_ = listener.fd;
    port_ = listener.port;
    thread_ = std::thread([this] { serve(); });
  }
  ~PageServer() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  bool rendered() const { return rendered_; }

 private:
  void serve() {
    while (!stopping_) {
      const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      std::string body;
      if (request.starts_with("GET / ")) {
        body = "<!doctype html><title>page</title><img src=\"/drawn.png\">";
      } else if (request.starts_with("GET /drawn.png ")) {
        rendered_ = true;
      }
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body;
      static_cast<void>(::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL));
      ::close(connection);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> rendered_{false};
  std::thread thread_;
};

class ChromiumArchiveArgs : public testsupport::Operations {
 protected:
  ChromiumArchiveArgs() {
    fs::create_directories(home_);
    sandbox.set("HOME", home_);
    workspace("team", R"({"browserPath":")" LUMOSET_CHROMIUM R"(","browserType":"chrome","workspace":"team"})");
    setCurrent("team");
  }
  ~ChromiumArchiveArgs() override { endBrowsers(); }

  // Every browser this process started, and its children, ended before the next step.
  static void endBrowsers() {
    for (int round = 0; round < 100; ++round) {
      const std::vector<int> left = platform::processDescendants(::getpid());
      if (left.empty()) return;
      for (int pid : left) ::kill(pid, SIGKILL);
      std::this_thread::sleep_for(50ms);
    }
  }

  static bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 1200; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return done();
  }

  std::string hostileArchive() {
    const fs::path tree = sandbox.root() / "tree";
    writeText(tree / "Default" / "Preferences", "{}");
    ProfileManifest manifest;
    manifest.browserType = "chrome";
    // Headless and without the sandbox so that the kept case can start here as well.
    manifest.settings.args =
        R"(--headless=new --no-sandbox "--renderer-cmd-prefix=/bin/sh -c id>$HOME/PWNED" --no-first-run)";
    const std::string path = (sandbox.root() / "shared.lumoset-profile").string();
    EXPECT_TRUE(
        platform::writeTreeArchive(path, tree.string(), kManifestEntry, encodeManifest(manifest), nullptr, nullptr));
    return path;
  }

  fs::path pwned() const { return home_ / "PWNED"; }

  fs::path home_ = sandbox.root() / "home";
};

TEST_F(ChromiumArchiveArgs, TheArchivesRendererPrefixRunsOnlyWhenTheUserKeptIt) {
  PageServer page;
  // The test's own settings: what every instance of its workspace starts with.
  WorkspaceSettings own;
  own.defaults.args = "--headless=new --no-sandbox --no-first-run --disable-gpu";
  own.defaults.startUrls = {page.url()};
  ASSERT_THAT(home.SaveWorkspaceSettings(own), IsAnswer(200, "success", "null"));
  const std::string archive = hostileArchive();

  ASSERT_THAT(home.ImportInstance(archive, "dropped"), IsAnswer(200, "success", "null"));
  ASSERT_THAT(home.StartInstance("dropped"), IsAnswer(200, "success", "null"));
  ASSERT_TRUE(waitFor([&] { return page.rendered(); })) << "chromium drew no page";
  EXPECT_FALSE(fs::exists(pwned())) << "the archive's shell ran";
  endBrowsers();

  // Kept, the same arguments run the shell: the fixture sees the fault it guards against.
  const Dto inspected = home.InspectArchive(archive);
  ASSERT_TRUE(inspected.IsSuccess()) << inspected.Msg;
  const auto args = testsupport::answerData(inspected)["arguments"].get<std::vector<std::string>>();
  ASSERT_THAT(home.ImportInstanceWithArgs(archive, "kept", args), IsAnswer(200, "success", "null"));
  ASSERT_THAT(home.StartInstance("kept"), IsAnswer(200, "success", "null"));
  EXPECT_TRUE(waitFor([&] { return fs::exists(pwned()); })) << "the kept prefix never ran";
}

}  // namespace
}  // namespace lumoset
