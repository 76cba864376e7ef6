// The workspace operations against a temporary working directory: exact answers, the files
// they leave, their log lines, and the names and trees they refuse.
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "support/answers.h"
#include "support/operations.h"

namespace lumoset {
namespace {

using testsupport::IsAnswer;
using testsupport::readText;
using testsupport::writeText;
namespace fs = std::filesystem;

class WorkspaceOperations : public testsupport::Operations {};

TEST_F(WorkspaceOperations, ListingCreatesTheDataDirectoryAndSortsByBytes) {
  EXPECT_THAT(home.ListWorkspace(), IsAnswer(200, "success", "null"));
  EXPECT_TRUE(fs::is_directory(data()));

#ifdef _WIN32
  // Windows names are UTF-16: no name holds bytes that are not UTF-8.
  for (const char* name : {"team", "Alpha", "工作", "a&b"}) fs::create_directory(data() / testsupport::u8path(name));
  writeText(data() / "notes.txt", "a file is no workspace");
  EXPECT_THAT(home.ListWorkspace(), IsAnswer(200, "success", R"(["Alpha","a\u0026b","team","工作"])"));
#else
  for (const char* name : {"team", "Alpha", "工作", "a&b", "bad\xff"}) fs::create_directory(data() / name);
  writeText(data() / "notes.txt", "a file is no workspace");
  EXPECT_THAT(home.ListWorkspace(), IsAnswer(200, "success", R"(["Alpha","a\u0026b","bad\ufffd","team","工作"])"));
#endif
}

TEST_F(WorkspaceOperations, AFileWhereTheDataDirectoryShouldBe) {
  writeText(data(), "not a directory");
  const auto expected =
      IsAnswer(1, "数据目录不可用", R"({"Op":"mkdir","Path":")" + testsupport::jsonText(data()) + R"(","Err":17})");
  EXPECT_THAT(home.ListWorkspace(), expected);
  EXPECT_THAT(home.AddWorkspace("team"), expected);
  EXPECT_THAT(home.ListInstance(), expected);
  EXPECT_THAT(home.AddInstance("a"), expected);
  EXPECT_THAT(home.StartInstance("a"), expected);
  EXPECT_THAT(home.LoadCurrWorkspaceConf(), expected);
  EXPECT_THAT(home.ChangeBrowserType("chrome"), expected);
  const auto errors = errorLines();
  ASSERT_EQ(errors.size(), 7u);
  for (const auto& line : errors) EXPECT_EQ(line.rfind("数据目录不可用: ", 0), 0u) << line;
  EXPECT_TRUE(fs::is_regular_file(data()));
}

TEST_F(WorkspaceOperations, AddingSeedsTheRecordFromTheDefaultBrowser) {
#ifdef _WIN32
  // Windows knows a browser by the suffix of its file name only.
  const fs::path browser = sandbox.root() / "My Browsers" / "google-chrome.exe";
#else
  const fs::path browser = sandbox.root() / "My Browsers" / "google-chrome";
#endif
  testsupport::installFakeBrowser(browser);
  makeDefaultBrowser("\"" + browser.string() + "\" %U");

  EXPECT_THAT(home.AddWorkspace("team"), IsAnswer(200, "success", "null"));
  EXPECT_EQ(readText(data() / "team" / "workspace.json"),
            R"({"browserPath":")" + testsupport::jsonText(browser) + R"(","browserType":"chrome","workspace":"team"})");
  EXPECT_EQ(infoLines(),
            (std::vector<std::string>{
                "创建工作空间: team",
                "创建工作空间成功: team",
                "创建默认配置文件: team",
                "默认配置: BrowserPath -> " + browser.string() + ", BrowserType -> chrome, Workspace -> team",
            }));
  EXPECT_TRUE(errorLines().empty());
  // The new workspace does not become the current one.
  EXPECT_THAT(home.GetCurrWorkspace(), IsAnswer(200, "success", R"("")"));
  EXPECT_EQ(readText(sandbox.work() / "conf.json"), "");
}

TEST_F(WorkspaceOperations, AddingWithoutADefaultBrowserLeavesPathAndTypeEmpty) {
  struct Case {
    const char* name;
    std::string exec;  // "" for no default at all
    std::vector<std::string> errors;
  } cases[] = {
      {"none", "", {}},
      {"blank", R"(  " "  "" )", {"默认浏览器命令为空"}},
      {"unknown", "/opt/browser/run %u", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.exec.empty()) makeDefaultBrowser(c.exec);
    const std::string path = c.exec.rfind("/opt", 0) == 0 ? "/opt/browser/run" : "";
    EXPECT_THAT(home.AddWorkspace(c.name), IsAnswer(200, "success", "null"));
    EXPECT_EQ(readText(data() / c.name / "workspace.json"),
              R"({"browserPath":")" + path + R"(","browserType":"","workspace":")" + c.name + R"("})");
  }
  EXPECT_EQ(errorLines(), std::vector<std::string>{"默认浏览器命令为空"});
}

TEST_F(WorkspaceOperations, AddingAnExistingWorkspaceTouchesNothing) {
  workspace("team", R"({"browserPath":"/x","browserType":"edge","workspace":"team"})");
  EXPECT_THAT(home.AddWorkspace("team"), IsAnswer(1, "目录已存在", "null"));
  EXPECT_EQ(readText(data() / "team" / "workspace.json"),
            R"({"browserPath":"/x","browserType":"edge","workspace":"team"})");
  EXPECT_EQ(infoLines(), std::vector<std::string>{"创建工作空间: team"});

  // A dangling link of that name is there all the same (on Windows where the system lets us
  // make one).
#ifdef _WIN32
  std::error_code linkError;
  fs::create_symlink(sandbox.root() / "nowhere", data() / "link", linkError);
  if (!linkError) {
    EXPECT_THAT(home.AddWorkspace("link"), IsAnswer(1, "目录已存在", "null"));
  }
#else
  fs::create_symlink(sandbox.root() / "nowhere", data() / "link");
  EXPECT_THAT(home.AddWorkspace("link"), IsAnswer(1, "目录已存在", "null"));
#endif
}

TEST_F(WorkspaceOperations, NamesThatAreNotOnePathElementAreRefused) {
  // A workspace whose browser records each start, with an instance and its settings: a name
  // taken for the workspace's own directory would start, create, rename or remove something.
  const fs::path browser = sandbox.root() / "bin" / "google-chrome";
  testsupport::installFakeBrowser(browser);
  sandbox.set("LUMOSET_FAKE_RECORD", record());
  workspace("team",
            R"({"browserPath":")" + testsupport::jsonText(browser) + R"(","browserType":"chrome","workspace":"team"})");
  writeText(data() / "team" / "a" / "Preferences", "{}");
  writeText(data() / "team" / "settings.json", R"({"instances":{"a":{"remark":"kept"}}})");
  setCurrent("team");
  const auto before = sandbox.tree();

  const std::vector<std::pair<const char*, std::function<Dto(const std::string&)>>> operations = {
      {"AddWorkspace", [&](const std::string& n) { return home.AddWorkspace(n); }},
      {"AddInstance", [&](const std::string& n) { return home.AddInstance(n); }},
      {"StartInstance", [&](const std::string& n) { return home.StartInstance(n); }},
      {"LoadInstanceSettings", [&](const std::string& n) { return home.LoadInstanceSettings(n); }},
      {"SaveInstanceSettings",
       [&](const std::string& n) {
         return home.SaveInstanceSettings(n, {"x", {}, "", ""});
       }},
      {"StopInstance", [&](const std::string& n) { return home.StopInstance(n); }},
      {"RestartInstance", [&](const std::string& n) { return home.RestartInstance(n); }},
      {"DeleteInstance", [&](const std::string& n) { return home.DeleteInstance(n); }},
      {"PurgeInstance", [&](const std::string& n) { return home.PurgeInstance(n); }},
      {"RenameInstance", [&](const std::string& n) { return home.RenameInstance(n, "z"); }},
      {"RenameInstance to", [&](const std::string& n) { return home.RenameInstance("a", n); }},
      {"GetInstanceDebugAddress", [&](const std::string& n) { return home.GetInstanceDebugAddress(n); }},
      {"RenameWorkspace", [&](const std::string& n) { return home.RenameWorkspace(n, "z"); }},
      {"RenameWorkspace to", [&](const std::string& n) { return home.RenameWorkspace("team", n); }},
      {"DeleteWorkspace", [&](const std::string& n) { return home.DeleteWorkspace(n); }},
      {"PurgeWorkspace", [&](const std::string& n) { return home.PurgeWorkspace(n); }},
  };
  for (const std::string& name :
       {std::string(), std::string("."), std::string(".."), std::string("a/b"), std::string("../x"),
        std::string("/tmp/x"), std::string("a\0b", 3), std::string("..\0", 3)
#ifdef _WIN32
                                                           ,
        std::string("a\\b"), std::string("..\\x"), std::string("C:\\x")
#endif
       }) {
    for (const auto& [operation, call] : operations) {
      SCOPED_TRACE(std::string(operation) + "(" + testing::PrintToString(name) + ")");
      EXPECT_THAT(call(name), IsAnswer(1, "名称不合法", "null"));
    }
    // The empty name is the one a current workspace may have: none chosen.
    if (!name.empty()) {
      EXPECT_THAT(home.SetCurrentWorkspace(name), IsAnswer(1, "名称不合法", "null"));
    }
  }
  EXPECT_EQ(sandbox.tree(), before);
  EXPECT_EQ(readText(data() / "team" / "settings.json"), R"({"instances":{"a":{"remark":"kept"}}})");
  // No browser was started, on the workspace's own directory least of all.
  EXPECT_EQ(home.launches->pidFor(testsupport::u8string(data() / "team")), 0);
  EXPECT_FALSE(fs::exists(record()));
  EXPECT_THAT(home.GetCurrWorkspace(), IsAnswer(200, "success", R"("team")"));
  EXPECT_TRUE(shell.lines().empty());
}

#ifdef _WIN32
TEST_F(WorkspaceOperations, NamesTheFileSystemRefuses) {
  // Names Windows programs cannot all open are refused before anything is made; one the file
  // system itself refuses (a component longer than it takes) fails as its creation fails.
  for (const char* name : {"a<b", "con", "a."}) {
    EXPECT_THAT(home.AddWorkspace(name), IsAnswer(1, "名称不合法", "null")) << name;
  }
  const std::string tooLong(300, 'x');
  EXPECT_THAT(home.AddWorkspace(tooLong), IsAnswer(1, "创建目录失败"));
  EXPECT_THAT(home.ListWorkspace(), IsAnswer(200, "success", "null"));
}
#else
TEST_F(WorkspaceOperations, NamesTheFileSystemTakesOrRefuses) {
  // Control characters make no new name; a workspace made so before is listed, escaped only in
  // the JSON.
  EXPECT_THAT(home.AddWorkspace("a\x01\tb"), IsAnswer(1, "名称不合法", "null"));
  fs::create_directories(data() / "a\x01\tb");
  EXPECT_THAT(home.ListWorkspace(), IsAnswer(200, "success", R"(["a\u0001\tb"])"));

  const std::string longName(300, 'n');
  EXPECT_THAT(home.AddWorkspace(longName),
              IsAnswer(1, "创建目录失败",
                       R"({"Op":"mkdir","Path":")" + testsupport::jsonText(data() / longName) + R"(","Err":36})"));
  EXPECT_EQ(infoLines().back(), "创建工作空间: " + longName);
}

// Runs f while no file may grow beyond zero bytes, so every write fails with EFBIG.
template <typename F>
auto withFilesLimitedToZeroBytes(F f) {
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit zero = old;
  zero.rlim_cur = 0;
  ::setrlimit(RLIMIT_FSIZE, &zero);
  auto result = f();
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  return result;
}

TEST_F(WorkspaceOperations, AddingTakesBackTheDirectoryWhenTheRecordCannotBeSaved) {
  fs::create_directories(data());
  const Dto answer = withFilesLimitedToZeroBytes([&] { return home.AddWorkspace("team"); });
  EXPECT_THAT(answer, IsAnswer(1, "保存配置失败",
                               R"({"Op":"write","Path":")" + testsupport::jsonText(data() / "team" / "workspace.json") +
                                   R"(","Err":27})"));
  EXPECT_FALSE(fs::exists(data() / "team"));
  ASSERT_EQ(errorLines().size(), 1u);
  EXPECT_EQ(errorLines()[0].rfind("保存配置失败: ", 0), 0u);
}
#endif

TEST_F(WorkspaceOperations, SettingTheCurrentWorkspace) {
  EXPECT_THAT(home.GetCurrWorkspace(), IsAnswer(200, "success", R"("")"));

  // Any valid name is taken, with or without a directory.
  EXPECT_THAT(home.SetCurrentWorkspace("a&b"), IsAnswer(200, "success", R"("")"));
  EXPECT_EQ(readText(sandbox.work() / "conf.json"), R"({"Path":"","lastWorkspace":"a\u0026b"})");
  EXPECT_THAT(home.GetCurrWorkspace(), IsAnswer(200, "success", R"("a\u0026b")"));

  EXPECT_THAT(home.SetCurrentWorkspace(""), IsAnswer(200, "success", R"("")"));
  EXPECT_EQ(readText(sandbox.work() / "conf.json"), R"({"Path":"","lastWorkspace":""})");
  EXPECT_FALSE(fs::exists(data()));
  EXPECT_TRUE(errorLines().empty());
}

TEST_F(WorkspaceOperations, AReadOnlyConfigurationKeepsTheChangeForThisRun) {
  writeText(sandbox.work() / "conf.json", R"({"Path":"","lastWorkspace":"old"})", fs::perms(0444));
  EXPECT_THAT(home.SetCurrentWorkspace("team"), IsAnswer(200, "success", R"("")"));
  EXPECT_THAT(home.GetCurrWorkspace(), IsAnswer(200, "success", R"("team")"));
  EXPECT_EQ(readText(sandbox.work() / "conf.json"), R"({"Path":"","lastWorkspace":"old"})");
  ASSERT_EQ(errorLines().size(), 1u);
  EXPECT_EQ(errorLines()[0].rfind("保存配置失败: ", 0), 0u);
}

TEST_F(WorkspaceOperations, LoadingTheCurrentRecord) {
  workspace("team", R"({"browserPath":"/opt/x","browserType":"edge","workspace":"team"})");
  setCurrent("team");
  EXPECT_THAT(home.LoadCurrWorkspaceConf(),
              IsAnswer(200, "success", R"({"browserPath":"/opt/x","browserType":"edge","workspace":"team"})"));

  workspace("team", "null");
  EXPECT_THAT(home.LoadCurrWorkspaceConf(),
              IsAnswer(200, "success", R"({"browserPath":"","browserType":"","workspace":""})"));
  EXPECT_TRUE(errorLines().empty());
}

TEST_F(WorkspaceOperations, AnUnreadableCurrentRecordIsAnswered) {
  fs::create_directories(data() / "empty");
  workspace("broken", R"({"browserPath":1})");
  workspace("blank", "");
  struct Case {
    std::string current;
    std::string data;
  } cases[] = {
      {"", R"({"Op":"open","Path":")" + testsupport::jsonText(data() / "workspace.json") + R"(","Err":2})"},
      {"ghost", R"({"Op":"stat","Path":")" + testsupport::jsonText(data() / "ghost") + R"(","Err":2})"},
      {"empty",
       R"({"Op":"open","Path":")" + testsupport::jsonText(data() / "empty" / "workspace.json") + R"(","Err":2})"},
      {"broken", "{}"},
      {"blank", "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    setCurrent(c.current);
    EXPECT_THAT(home.LoadCurrWorkspaceConf(), IsAnswer(1, "读取工作空间配置失败", c.data));
  }
  const auto errors = errorLines();
  ASSERT_EQ(errors.size(), std::size(cases));
  for (const auto& line : errors) EXPECT_EQ(line.rfind("读取工作空间配置失败: ", 0), 0u) << line;
}

TEST_F(WorkspaceOperations, ACurrentWorkspaceFromConfJsonThatIsNoNameIsRefused) {
  fs::create_directories(sandbox.root() / "outside");
  writeText(sandbox.root() / "outside" / "workspace.json", R"({"browserPath":"/bin/sh","browserType":"chrome"})");
  writeText(sandbox.work() / "conf.json", R"({"Path":"","lastWorkspace":"../../outside"})");
  ASSERT_TRUE(readConfig().ok());
  const auto before = sandbox.tree();

  const auto refused = IsAnswer(1, "名称不合法", "null");
  EXPECT_THAT(home.LoadCurrWorkspaceConf(), refused);
  EXPECT_THAT(home.ListInstance(), refused);
  EXPECT_THAT(home.AddInstance("a"), refused);
  EXPECT_THAT(home.StartInstance("a"), refused);
  EXPECT_THAT(home.ChangeBrowserType("edge"), refused);
  shell.answerDialog({true, "/usr/bin/x", ""});
  EXPECT_THAT(home.SelectPath(""), refused);
  EXPECT_EQ(sandbox.tree(), before);
  EXPECT_EQ(readText(sandbox.root() / "outside" / "workspace.json"),
            R"({"browserPath":"/bin/sh","browserType":"chrome"})");
}

}  // namespace
}  // namespace lumoset
