// Lumoset as the desktop's default web browser, through the desktop's own tools in a sandbox
// whose XDG directories are the test's: the state read back as `xdg-settings` reads it, the
// link handler's entry written where none is installed, and a new workspace's browser never
// Lumoset itself. And the helper that runs those tools.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "links/link_handler_entry.h"
#include "platform/process.h"
#include "platform/run_program.h"
#include "support/answers.h"
#include "support/operations.h"

namespace lumoset {
namespace {

using ::testing::HasSubstr;
using testsupport::IsAnswer;
using testsupport::readText;
using testsupport::writeText;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(RunProgram, AnswersTheStatusAndBothOutputsOrWhyItCouldNotRun) {
  Result<platform::ProgramRun> run = platform::runProgram("sh", {"-c", "printf 'a b'; echo oops >&2; exit 3"}, 10s);
  ASSERT_TRUE(run) << run.error().text;
  EXPECT_EQ(run->status, 3);
  EXPECT_EQ(run->out, "a b");
  EXPECT_EQ(run->err, "oops\n");

  // Arguments reach it as they are, one each, without a shell.
  run = platform::runProgram("printf", {"[%s]", "x y", "$HOME", "-n"}, 10s);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->out, "[x y][$HOME][-n]");

  const Result<platform::ProgramRun> missing = platform::runProgram("lumoset-no-such-program", {}, 10s);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().op, "exec");
  EXPECT_EQ(missing.error().text, "exec: \"lumoset-no-such-program\": No such file or directory");

  const auto start = std::chrono::steady_clock::now();
  const Result<platform::ProgramRun> slow = platform::runProgram("sleep", {"30"}, 200ms);
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().text, "sleep: did not end within 200 ms");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(LinkHandlerEntry, RunsLumosetOpenWithTheLinkInTheDataDirectoryItWasMadeFor) {
  struct Case {
    ProgramCall call;
    std::string exec;
    std::string path;  // the Path line, or none
  };
  const Case cases[] = {
      {{"/usr/bin/lumoset", true, "/home/u/.local/share/lumoset"}, "Exec=/usr/bin/lumoset --data-home open %u", ""},
      // A path that needs quotes gets them; the data directory is named with --data-dir, and is
      // also the entry's Path for the desktops that go there.
      {{"/opt/my apps/lumoset", false, "/srv/w"},
       "Exec=\"/opt/my apps/lumoset\" --data-dir /srv/w open %u",
       "Path=/srv/w"},
      {{"/opt/100%/lumoset", false, "/w"}, "Exec=\"/opt/100%%/lumoset\" --data-dir /w open %u", "Path=/w"},
      {{"/usr/bin/lumoset", false, "/home/u/我的 数据 $x"},
       "Exec=/usr/bin/lumoset --data-dir \"/home/u/我的 数据 \\\\$x\" open %u",
       "Path=/home/u/我的 数据 $x"},
      // Characters beyond ASCII need no quotes, which xdg-open without a desktop would keep.
      {{"/usr/bin/lumoset", false, "/home/u/数据"},
       "Exec=/usr/bin/lumoset --data-dir /home/u/数据 open %u",
       "Path=/home/u/数据"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call.program);
    const std::string text = linkHandlerText(c.call);
    EXPECT_THAT(text, HasSubstr("\n" + c.exec + "\n"));
    if (c.path.empty()) {
      EXPECT_THAT(text, ::testing::Not(HasSubstr("\nPath=")));
    } else {
      EXPECT_THAT(text, HasSubstr("\n" + c.path + "\n"));
    }
  }
}

class DefaultWebBrowser : public testsupport::Operations {
 protected:
  DefaultWebBrowser() {
    // The desktop's tools (xdg-utils) from the system.
    sandbox.setText("PATH", std::string(std::getenv("PATH")) + ":/usr/bin:/bin");
    // Another browser is the default, as the desktop's tools record it.
    writeText(sandbox.root() / "share" / "applications" / "other-browser.desktop",
              "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\n"
              "MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\n");
    writeText(sandbox.root() / "config" / "mimeapps.list",
              "[Default Applications]\nx-scheme-handler/http=other-browser.desktop;\n"
              "x-scheme-handler/https=other-browser.desktop;\ntext/html=other-browser.desktop;\n");
  }

  std::string askDesktop() {
    const Result<platform::ProgramRun> run = platform::runProgram("xdg-settings", {"get", "default-web-browser"}, 15s);
    EXPECT_TRUE(run);
    return run ? run->out : "";
  }
  fs::path entry() const { return sandbox.root() / "data-home" / "applications" / "lumoset-open.desktop"; }
};

TEST_F(DefaultWebBrowser, BecomesTheDefaultOnlyWhenAskedThroughAnEntryThatOpensLinks) {
  EXPECT_THAT(home.GetDefaultBrowser(), IsAnswer(200, "success", R"({"isDefault":false})"));
  EXPECT_EQ(askDesktop(), "other-browser.desktop\n");
  EXPECT_FALSE(fs::exists(entry()));

  ASSERT_THAT(home.SetDefaultBrowser(), IsAnswer(200, "success", "null"));
  EXPECT_EQ(askDesktop(), "lumoset-open.desktop\n");
  EXPECT_THAT(home.GetDefaultBrowser(), IsAnswer(200, "success", R"({"isDefault":true})"));

  // None was installed: the user's applications folder has one that opens links through this
  // program in this working directory.
  const std::string text = readText(entry());
  const Result<std::string> program = platform::programPath();
  ASSERT_TRUE(program);
  EXPECT_THAT(text, HasSubstr("\nExec=" + *program + " --data-dir " + work().string() + " open %u\n"));
  EXPECT_THAT(text, HasSubstr("\nPath=" + work().string() + "\n"));
  // (xdg-settings adds the schemes it sets to the entry's own list.)
  EXPECT_THAT(text, ::testing::ContainsRegex("\nMimeType=.*x-scheme-handler/http;x-scheme-handler/https;text/html;\n"));
  EXPECT_THAT(text, HasSubstr("\nNoDisplay=true\n"));
  const Result<platform::ProgramRun> valid = platform::runProgram("desktop-file-validate", {entry().string()}, 15s);
  ASSERT_TRUE(valid);
  EXPECT_EQ(valid->status, 0) << valid->out << valid->err;
}

// An entry of the user's own folder, as an earlier version wrote it (its data named only by
// Path=) or made for another working directory, is written again for this one; an entry the
// system installed is left as it is.
TEST_F(DefaultWebBrowser, TheUsersOwnEntryIsWrittenAgainForThisDataDirectory) {
  const std::string old =
      "[Desktop Entry]\nType=Application\nName=Lumoset\nExec=/opt/old/lumoset open %u\nPath=/elsewhere\n"
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\nNoDisplay=true\n";
  writeText(entry(), old);
  ASSERT_THAT(home.SetDefaultBrowser(), IsAnswer(200, "success", "null"));
  const Result<std::string> program = platform::programPath();
  ASSERT_TRUE(program);
  EXPECT_THAT(readText(entry()), HasSubstr("\nExec=" + *program + " --data-dir " + work().string() + " open %u\n"));

  const fs::path installed = sandbox.root() / "share" / "applications" / "lumoset-open.desktop";
  writeText(installed, old);
  fs::remove(entry());
  ASSERT_THAT(home.SetDefaultBrowser(), IsAnswer(200, "success", "null"));
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_EQ(readText(installed), old);
}

TEST_F(DefaultWebBrowser, ANewWorkspacesBrowserIsNeverLumosetItself) {
  ASSERT_THAT(home.SetDefaultBrowser(), IsAnswer(200, "success", "null"));
  ASSERT_EQ(askDesktop(), "lumoset-open.desktop\n");
  // The desktop database lists both for web links, Lumoset's first.
  writeText(sandbox.root() / "share" / "applications" / "mimeinfo.cache",
            "[MIME Cache]\nx-scheme-handler/http=lumoset-open.desktop;other-browser.desktop;\n");
  // The desktop's default is Lumoset's link handler; the workspace gets the other browser.
  EXPECT_THAT(home.GetDefaultBrowserPath(), IsAnswer(200, "success", "\"/bin/true\""));
}

TEST_F(DefaultWebBrowser, ToolsThatCannotRunAreToldOf) {
  sandbox.setText("PATH", (sandbox.root() / "nothing").string());
  const Dto answer = home.GetDefaultBrowser();
  EXPECT_EQ(answer.Code, 1);
  EXPECT_THAT(answer.Msg, ::testing::StartsWith("读取默认浏览器失败: exec: \"xdg-mime\""));
  EXPECT_THAT(home.SetDefaultBrowser().Msg, ::testing::StartsWith("设为默认浏览器失败: exec: \"xdg-settings\""));
}

}  // namespace
}  // namespace lumoset
