// Choosing the browser: the dialog request SelectPath builds, what it and ChangeBrowserType
// store and where, their failures, and LoadBrowserConf's order of sources.
#include <gtest/gtest.h>

#include "support/answers.h"
#include "support/operations.h"

namespace lumoset {
namespace {

using testsupport::IsAnswer;
using testsupport::readText;
using testsupport::writeText;
namespace fs = std::filesystem;

class BrowserOperations : public testsupport::Operations {
 protected:
  BrowserOperations() {
    workspace("team", kTeam);
    setCurrent("team");
  }
  std::string teamRecord() const { return readText(data() / "team" / "workspace.json"); }

  static constexpr char kTeam[] = R"({"browserPath":"/opt/old","browserType":"edge","workspace":"team"})";
};

TEST_F(BrowserOperations, TheDialogStartsAtTheShownPath) {
  fs::create_directories(sandbox.root() / "My Browsers");
  fs::create_directories(sandbox.work() / "bin");
  const std::string browsers = (sandbox.root() / "My Browsers").string();
  struct Case {
    std::string shown;
    std::string directory;
    std::string filename;
  } cases[] = {
      {"", sandbox.work().string(), ""},
      {"chrome", sandbox.work().string(), "chrome"},
      {"bin/firefox", (sandbox.work() / "bin").string(), "firefox"},
      {browsers + "/google-chrome", browsers, "google-chrome"},
      {browsers + "//./google-chrome", browsers, "google-chrome"},
      {browsers + "/", browsers, "My Browsers"},
#ifdef _WIN32
      {browsers + "\\firefox.exe", browsers, "firefox.exe"},
      {"C:\\", "C:\\", "\\"},
#else
      {"/", "/", "/"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    home.SelectPath(c.shown);
    ASSERT_FALSE(shell.requests().empty());
    const OpenDialogRequest request = shell.requests().back();
    EXPECT_EQ(request.defaultDirectory, c.directory);
    EXPECT_EQ(request.defaultFilename, c.filename);
    EXPECT_EQ(request.title, "");
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].displayName, "可执行程序");
    EXPECT_EQ(request.filters[0].kind, FileFilter::Kind::Program);
  }
}

TEST_F(BrowserOperations, AShownPathWhoseDirectoryIsGoneOpensNoDialog) {
  const Dto answer = home.SelectPath("/no/such/dir/chrome");
  EXPECT_THAT(answer, IsAnswer(1, "选择文件失败", "{}"));
#ifdef _WIN32
  EXPECT_EQ(std::get<MessageError>(answer.Data).message, "default directory '\\no\\such\\dir' does not exist");
#else
  EXPECT_EQ(std::get<MessageError>(answer.Data).message, "default directory '/no/such/dir' does not exist");
#endif
  EXPECT_TRUE(shell.requests().empty());
  EXPECT_EQ(teamRecord(), kTeam);
}

TEST_F(BrowserOperations, ACancelledDialogStoresNothing) {
  shell.answerDialog({false, "", "cancelled"});
  EXPECT_THAT(home.SelectPath(""), IsAnswer(1, "选择文件失败", "{}"));
  EXPECT_EQ(teamRecord(), kTeam);
  EXPECT_TRUE(shell.lines().empty());
}

TEST_F(BrowserOperations, TheChosenFileBecomesTheCurrentWorkspacesBrowser) {
  const std::string chosen = testsupport::jsonText(sandbox.root() / "My Browsers" / "firefox");
  shell.answerDialog({true, testsupport::u8string(sandbox.root() / "My Browsers" / "firefox"), ""});
  EXPECT_THAT(home.SelectPath(""), IsAnswer(200, "success", '"' + chosen + '"'));
  EXPECT_EQ(teamRecord(), R"({"browserPath":")" + chosen + R"(","browserType":"edge","workspace":"team"})");

  EXPECT_THAT(home.ChangeBrowserType("Chrome"), IsAnswer(200, "success", R"("")"));
  EXPECT_EQ(teamRecord(), R"({"browserPath":")" + chosen + R"(","browserType":"Chrome","workspace":"team"})");
  EXPECT_THAT(home.ChangeBrowserType(""), IsAnswer(200, "success", R"("")"));
  EXPECT_EQ(teamRecord(), R"({"browserPath":")" + chosen + R"(","browserType":"","workspace":"team"})");
  EXPECT_TRUE(errorLines().empty());
}

TEST_F(BrowserOperations, AChangeGoesBackToTheFileItWasReadFrom) {
  workspace("other", R"({"browserPath":"/opt/other","browserType":"chrome","workspace":"other"})");
  workspace("team", R"({"browserPath":"/opt/old","browserType":"edge","workspace":"other"})");
  EXPECT_THAT(home.ChangeBrowserType("firefox"), IsAnswer(200, "success", R"("")"));
  EXPECT_EQ(teamRecord(), R"({"browserPath":"/opt/old","browserType":"firefox","workspace":"other"})");
  EXPECT_EQ(readText(data() / "other" / "workspace.json"),
            R"({"browserPath":"/opt/other","browserType":"chrome","workspace":"other"})");
}

TEST_F(BrowserOperations, StoringNeedsAReadableRecord) {
  setCurrent("ghost");
  shell.answerDialog({true, "/opt/new", ""});
  for (const Dto& answer : {home.SelectPath(""), home.ChangeBrowserType("chrome")}) {
    EXPECT_THAT(answer, IsAnswer(1, "读取工作空间配置失败"));
    ASSERT_TRUE(std::holds_alternative<PathError>(answer.Data));
    EXPECT_EQ(std::get<PathError>(answer.Data).Err, 2);
  }
  EXPECT_EQ(shell.requests().size(), 1u);  // the dialog came first
  EXPECT_FALSE(fs::exists(data() / "ghost"));
  EXPECT_EQ(errorLines().size(), 2u);
}

TEST_F(BrowserOperations, ARecordThatCannotBeSavedIsAFailure) {
  fs::permissions(data() / "team" / "workspace.json", fs::perms(0444));
  shell.answerDialog({true, "/opt/new", ""});
  const auto failed = IsAnswer(
      1, "保存配置失败",
      R"({"Op":"open","Path":")" + testsupport::jsonText(data() / "team" / "workspace.json") + R"(","Err":13})");
  EXPECT_THAT(home.SelectPath(""), failed);
  EXPECT_THAT(home.ChangeBrowserType("chrome"), failed);
  EXPECT_EQ(teamRecord(), kTeam);
  const auto errors = errorLines();
  ASSERT_EQ(errors.size(), 2u);
  for (const auto& line : errors) EXPECT_EQ(line.rfind("保存配置失败: ", 0), 0u) << line;
}

TEST_F(BrowserOperations, LoadBrowserConfPrefersTheConfiguredPath) {
  writeText(sandbox.work() / "conf.json", R"({"Path":"/opt/configured","lastWorkspace":"team"})");
  ASSERT_TRUE(readConfig().ok());
  makeDefaultBrowser("/opt/default");
  EXPECT_THAT(home.LoadBrowserConf(), IsAnswer(200, "success", R"("/opt/configured")"));
  EXPECT_TRUE(shell.requests().empty());
  EXPECT_EQ(teamRecord(), kTeam);
}

TEST_F(BrowserOperations, LoadBrowserConfStoresTheDefaultBrowser) {
  makeDefaultBrowser("/opt/default --new-window %u");
  EXPECT_THAT(home.LoadBrowserConf(), IsAnswer(200, "success", R"("/opt/default")"));
  EXPECT_EQ(readText(sandbox.work() / "conf.json"), R"({"Path":"/opt/default","lastWorkspace":"team"})");
  EXPECT_TRUE(shell.requests().empty());
  EXPECT_EQ(teamRecord(), kTeam);
}

TEST_F(BrowserOperations, LoadBrowserConfFallsBackToTheDialog) {
  makeDefaultBrowser(R"(" ")");  // a command without a token is a failed lookup too
  shell.answerDialog({true, "/opt/picked", ""});
  EXPECT_THAT(home.LoadBrowserConf(), IsAnswer(200, "success", R"("/opt/picked")"));
  ASSERT_EQ(shell.requests().size(), 1u);
  EXPECT_EQ(shell.requests()[0].defaultDirectory, sandbox.work().string());
  EXPECT_EQ(readText(sandbox.work() / "conf.json"), R"({"Path":"/opt/picked","lastWorkspace":"team"})");
  EXPECT_EQ(teamRecord(), R"({"browserPath":"/opt/picked","browserType":"edge","workspace":"team"})");
  EXPECT_EQ(errorLines(), std::vector<std::string>{"默认浏览器命令为空"});

  // A second call answers the stored path and asks nobody.
  EXPECT_THAT(home.LoadBrowserConf(), IsAnswer(200, "success", R"("/opt/picked")"));
  EXPECT_EQ(shell.requests().size(), 1u);
}

TEST_F(BrowserOperations, LoadBrowserConfAnswersTheDialogsFailure) {
  shell.answerDialog({false, "", "cancelled"});
  EXPECT_THAT(home.LoadBrowserConf(), IsAnswer(1, "选择文件失败", "{}"));
  EXPECT_EQ(readText(sandbox.work() / "conf.json"), R"({"Path":"","lastWorkspace":"team"})");
}

}  // namespace
}  // namespace lumoset
