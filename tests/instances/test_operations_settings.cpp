// Launch settings through HomeEvent: what a browser is started with, what is refused, the file
// they live in (and the files that stay as they were), Firefox's user.js, settings following
// an instance's rename and delete; and renaming and deleting whole workspaces.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "browser/launch_settings.h"
#include "platform/processes.h"
#include "support/answers.h"
#include "support/operations.h"

namespace lumoset {
namespace {

using testsupport::IsAnswer;
using testsupport::readText;
using testsupport::writeText;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Args = std::vector<std::string>;

const ::testing::Matcher<const Dto&> kOk = IsAnswer(200, "success", "null");

::testing::Matcher<const Dto&> refused(const std::string& msg) { return IsAnswer(1, msg, "null"); }

class SettingsOperations : public testsupport::Operations {
 protected:
  SettingsOperations() {
    testsupport::installFakeBrowser(browser());
    sandbox.set("LUMOSET_FAKE_RECORD", record());
    sandbox.setText("LUMOSET_FAKE_LOCK", "chromium");
  }

  ~SettingsOperations() override {
    // No browser outlives its test: every one was started by this process.
    for (int pid : platform::processDescendants(::getpid())) ::kill(pid, SIGKILL);
  }

  // The fake browser that records its arguments and ends.
  fs::path browser() const { return sandbox.root() / "browsers" / "fake browser"; }

  // A workspace with the given browser, made current.
  void useWorkspace(const std::string& name, const std::string& type, const std::string& path) {
    workspace(name, workspaceRecord(name, type, path));
    setCurrent(name);
  }
  void useWorkspace(const std::string& name, const std::string& type = "chrome") {
    useWorkspace(name, type, browser().string());
  }
  static std::string workspaceRecord(const std::string& name, const std::string& type, const std::string& path) {
    return R"({"browserPath":")" + testsupport::jsonText(path) + R"(","browserType":")" + type + R"(","workspace":")" +
           name + R"("})";
  }

  void addInstances(std::initializer_list<const char*> names) {
    for (const char* name : names) ASSERT_THAT(home.AddInstance(name), kOk) << name;
  }

  // Starts the instance with the recording browser and answers its argument vector.
  Args startRecorded(const std::string& name) {
    fs::remove(record());
    EXPECT_THAT(home.StartInstance(name), kOk);
    const auto launched = testsupport::waitForRecord(record());
    if (launched.fields.count("pid")) testsupport::expectReapedOnceEnded(std::stoi(launched.fields.at("pid")));
    return launched.argv;
  }

  // Starts the instance with the locking browser and waits until it holds its profile.
  void startLocking(const std::string& name) {
    const fs::path ready = sandbox.root() / ("ready-" + name + std::to_string(++starts_));
    sandbox.set("LUMOSET_FAKE_READY", ready);
    ASSERT_THAT(home.StartInstance(name), kOk);
    for (int i = 0; i < 500 && !fs::exists(ready); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(ready)) << "the fake browser did not get ready";
  }

  bool running(const std::string& name) {
    const nlohmann::json answer = nlohmann::json::parse(toJson(home.ListInstanceStatus()));
    for (const auto& entry : answer["data"]) {
      if (entry["name"] == name) return entry["running"].get<bool>();
    }
    return false;
  }

  fs::path settingsFile(const std::string& workspace) const { return data() / workspace / "settings.json"; }

  int starts_ = 0;
};

TEST_F(SettingsOperations, StartInstanceAddsExtraArgumentsThenProxyThenStartPagesWithTheInstanceOverTheWorkspace) {
  const LaunchSettings defaults{"", {"https://w.example/"}, "http://10.0.0.1:3128", "--lang=de"};
  struct Case {
    std::string type;
    LaunchSettings workspace;
    LaunchSettings own;
    Args after;  // the arguments after the profile's own
  } cases[] = {
      {"chrome", {}, {}, {}},
      {"chrome", defaults, {}, {"--lang=de", "--proxy-server=http://10.0.0.1:3128", "https://w.example/"}},
      {"edge",
       defaults,
       {"mine",
        {"https://a.example/", "file:///tmp/b.html"},
        "socks5://127.0.0.1:1080",
        "--incognito \"--window-name=two words\""},
       {"--incognito", "--window-name=two words", "--proxy-server=socks5://127.0.0.1:1080", "https://a.example/",
        "file:///tmp/b.html"}},
      // Each value on its own: the instance's start pages with the workspace's arguments and proxy.
      {"chrome",
       defaults,
       {"", {"https://a.example/"}, "", ""},
       {"--lang=de", "--proxy-server=http://10.0.0.1:3128", "https://a.example/"}},
      {"chrome", {"", {}, "", "--lang=de"}, {"", {}, "", "--lang=fr"}, {"--lang=fr"}},
      // Firefox takes no proxy switch: its proxy goes into user.js.
      {"firefox", defaults, {"", {}, "socks4://[::1]:1080", "-safe-mode"}, {"-safe-mode", "https://w.example/"}},
  };
  int index = 0;
  for (const Case& c : cases) {
    const std::string name = "w" + std::to_string(++index);
    SCOPED_TRACE(name + " " + c.type);
    useWorkspace(name, c.type);
    addInstances({"inst"});
    ASSERT_THAT(home.SaveWorkspaceSettings(c.workspace), kOk);
    ASSERT_THAT(home.SaveInstanceSettings("inst", c.own), kOk);

    const std::string profile = (data() / name / "inst").string();
    Args expected = {browser().string()};
    if (c.type == "firefox") {
      expected.insert(expected.end(), {"--profile", profile});
    } else {
      expected.push_back("--user-data-dir=" + profile);
    }
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    shell.clear();
    EXPECT_EQ(startRecorded("inst"), expected);
    // The launch line shows the whole list.
    std::string listed;
    for (std::size_t i = 1; i < expected.size(); ++i) listed += (i > 1 ? " " : "") + expected[i];
    EXPECT_EQ(infoLines(),
              (Args{"浏览器路径: " + browser().string() + ", 启动参数: [" + listed + "]", "启动浏览器成功"}));
  }
  EXPECT_NE(readText(data() / "w6" / "inst" / "user.js").find("user_pref(\"network.proxy.socks\", \"::1\");"),
            std::string::npos);
  EXPECT_NE(readText(data() / "w6" / "inst" / "user.js").find("user_pref(\"network.proxy.socks_version\", 4);"),
            std::string::npos);
  // Nothing was set in the first workspace: it has no settings file at all.
  EXPECT_FALSE(fs::exists(settingsFile("w1")));
}

TEST_F(SettingsOperations, BadInputIsRefusedWithItsMessageAndNothingIsWritten) {
  struct Case {
    LaunchSettings settings;
    std::string message;  // a part of the message
  } cases[] = {
      {{"", {}, "ftp://p:21", ""}, "代理服务器格式不正确"},
      {{"", {}, "127.0.0.1:8080", ""}, "代理服务器格式不正确"},
      {{"", {}, "http://p:99999", ""}, "代理服务器格式不正确"},
      {{"", {}, "http://user:secret@p:8080", ""}, "代理服务器不能包含用户名或密码"},
      {{"", {"https://ok.example/", "www.example.com"}, "", ""}, "起始页不是有效的网址"},
      {{"", {"javascript:alert(1)"}, "", ""}, "javascript:alert(1)"},
      {{"", {""}, "", ""}, "起始页不是有效的网址"},
      {{"", {}, "", "--lang=de \"--window-name=open"}, "启动参数中的引号不成对"},
      {{"", {}, "", "--user-data-dir=/tmp/x"}, "启动参数不能指定配置文件目录: --user-data-dir=/tmp/x"},
      {{"", {}, "", "--profile /tmp/x"}, "启动参数不能指定配置文件目录: --profile"},
      {{"", {}, "", "-profile /tmp/x"}, "启动参数不能指定配置文件目录: -profile"},
      {{"", {}, "", "-P default"}, "启动参数不能指定配置文件目录: -P"},
  };
  useWorkspace("fresh");
  addInstances({"a"});
  useWorkspace("team");
  addInstances({"a"});
  ASSERT_THAT(home.SaveInstanceSettings("a", {"note", {"https://a.example/"}, "http://p:1", "--x"}), kOk);
  ASSERT_THAT(home.SaveWorkspaceSettings(LaunchSettings{"", {}, "socks5://q:2", ""}), kOk);
  const std::string saved = readText(settingsFile("team"));

  for (const std::string workspace : {"team", "fresh"}) {
    setCurrent(workspace);
    const auto before = sandbox.tree();
    for (const Case& c : cases) {
      for (const auto& [operation, answer] : std::vector<std::pair<std::string, Dto>>{
               {"SaveInstanceSettings", home.SaveInstanceSettings("a", c.settings)},
               {"SaveWorkspaceSettings", home.SaveWorkspaceSettings(c.settings)}}) {
        SCOPED_TRACE(workspace + " " + operation + " " + c.message);
        EXPECT_THAT(answer, IsAnswer(1, ::testing::HasSubstr(c.message), "null"));
      }
    }
    EXPECT_EQ(sandbox.tree(), before);
  }
  EXPECT_EQ(readText(settingsFile("team")), saved);
  EXPECT_FALSE(fs::exists(settingsFile("fresh")));
}

TEST_F(SettingsOperations, TheParallelStartCountIsKeptWithTheWorkspaceDefaultsWithinItsRange) {
  useWorkspace("team");
  addInstances({"a"});
  ASSERT_THAT(home.SaveInstanceSettings("a", {"note", {}, "", "", false}), kOk);
  const std::string before = readText(settingsFile("team"));
  // The default count is not written: the file keeps its bytes.
  EXPECT_THAT(home.SaveWorkspaceSettings(WorkspaceSettings{LaunchSettings{}, 4}), kOk);
  EXPECT_EQ(readText(settingsFile("team")), before);
  for (const int bad : {0, -1, 33, 1000}) {
    EXPECT_THAT(home.SaveWorkspaceSettings(WorkspaceSettings{LaunchSettings{}, bad}),
                IsAnswer(1, "同时启动数应为 1 到 32 之间的整数", "null"))
        << bad;
  }
  EXPECT_EQ(readText(settingsFile("team")), before);
  for (const int good : {1, 32, 7}) {
    ASSERT_THAT(home.SaveWorkspaceSettings(WorkspaceSettings{LaunchSettings{{}, {}, "", "--w"}, good}), kOk);
    EXPECT_THAT(home.LoadWorkspaceSettings(),
                IsAnswer(200, "success",
                         R"({"startUrls":[],"proxy":"","args":"--w","automation":false,"parallelStarts":)" +
                             std::to_string(good) + "}"));
  }
  // The instance's settings stay as they were; a count written by hand out of range is the default.
  EXPECT_THAT(home.LoadInstanceSettings("a"),
              IsAnswer(200, "success", R"({"remark":"note","startUrls":[],"proxy":"","args":"","automation":false})"));
  writeText(settingsFile("team"), R"({"workspace":{"parallelStarts":99}})");
  EXPECT_THAT(
      home.LoadWorkspaceSettings(),
      IsAnswer(200, "success", R"({"startUrls":[],"proxy":"","args":"","automation":false,"parallelStarts":4})"));
}

TEST_F(SettingsOperations, SettingsLiveInAFileOfTheirOwnWrittenOnlyWhenTheyChange) {
  useWorkspace("team");
  addInstances({"a", "b"});
  const std::string conf = readText(work() / "conf.json");
  const std::string record = readText(data() / "team" / "workspace.json");

  // A workspace without the file: no settings, and nothing is written until one is set.
  EXPECT_THAT(home.LoadInstanceSettings("a"),
              IsAnswer(200, "success", R"({"remark":"","startUrls":[],"proxy":"","args":"","automation":false})"));
  EXPECT_THAT(
      home.LoadWorkspaceSettings(),
      IsAnswer(200, "success", R"({"startUrls":[],"proxy":"","args":"","automation":false,"parallelStarts":4})"));
  EXPECT_THAT(home.ListInstanceRemarks(), IsAnswer(200, "success", R"({})"));
  EXPECT_THAT(home.SaveInstanceSettings("a", {}), kOk);
  EXPECT_THAT(home.SaveWorkspaceSettings(LaunchSettings{}), kOk);
  EXPECT_FALSE(fs::exists(settingsFile("team")));

  ASSERT_THAT(home.SaveInstanceSettings("a", {"账号 \"一\"", {"https://a.example/"}, "http://p:1", "--x \"y z\""}),
              kOk);
  // A workspace has no remark: one sent is dropped.
  ASSERT_THAT(home.SaveWorkspaceSettings(LaunchSettings{"ignored", {"file:///tmp/w.html"}, "", "--w"}), kOk);
  EXPECT_THAT(home.LoadInstanceSettings("a"),
              IsAnswer(200, "success",
                       R"({"remark":"账号 \"一\"","startUrls":["https://a.example/"],)"
                       R"("proxy":"http://p:1","args":"--x \"y z\"","automation":false})"));
  EXPECT_THAT(home.LoadInstanceSettings("b"),
              IsAnswer(200, "success", R"({"remark":"","startUrls":[],"proxy":"","args":"","automation":false})"));
  EXPECT_THAT(
      home.LoadWorkspaceSettings(),
      IsAnswer(
          200, "success",
          R"({"startUrls":["file:///tmp/w.html"],"proxy":"","args":"--w","automation":false,"parallelStarts":4})"));
  EXPECT_THAT(home.ListInstanceRemarks(), IsAnswer(200, "success", R"({"a":"账号 \"一\""})"));
  EXPECT_EQ(readText(work() / "conf.json"), conf);
  EXPECT_EQ(readText(data() / "team" / "workspace.json"), record);

  // The same settings again write nothing: a file nobody may write stays as it is and the
  // answer is a success; a change then fails and says so.
  fs::permissions(settingsFile("team"), fs::perms(0444));
  EXPECT_THAT(home.SaveInstanceSettings("a", {"账号 \"一\"", {"https://a.example/"}, "http://p:1", "--x \"y z\""}),
              kOk);
  EXPECT_THAT(home.SaveWorkspaceSettings(LaunchSettings{"", {"file:///tmp/w.html"}, "", "--w"}), kOk);
  EXPECT_THAT(home.SaveInstanceSettings("b", {"b", {}, "", ""}),
              IsAnswer(1, ::testing::StartsWith("保存启动设置失败: ")));
  fs::permissions(settingsFile("team"), fs::perms(0644));

  // Settings set back to nothing take the instance out of the file.
  EXPECT_THAT(home.SaveInstanceSettings("a", {}), kOk);
  EXPECT_EQ(nlohmann::json::parse(readText(settingsFile("team")))["instances"], nlohmann::json::object());

  // Whose settings: checked like every instance operation.
  EXPECT_THAT(home.LoadInstanceSettings("ghost"), refused("实例不存在"));
  EXPECT_THAT(home.SaveInstanceSettings("ghost", {"x", {}, "", ""}), refused("实例不存在"));
  EXPECT_THAT(home.LoadInstanceSettings(""), refused("名称不合法"));
  EXPECT_THAT(home.SaveInstanceSettings("../team", {}), refused("名称不合法"));
  setCurrent("gone");
  EXPECT_THAT(home.LoadWorkspaceSettings(), refused("工作空间不存在"));
  EXPECT_THAT(home.SaveWorkspaceSettings(LaunchSettings{"", {}, "http://p:1", ""}), refused("工作空间不存在"));
  setCurrent("");
  EXPECT_THAT(home.LoadWorkspaceSettings(), refused("名称不合法"));
  EXPECT_FALSE(fs::exists(data() / "gone"));
  EXPECT_FALSE(fs::exists(data() / "settings.json"));
}

TEST_F(SettingsOperations, AnUnreadableSettingsFileIsReportedAndNeverReplaced) {
  useWorkspace("team", "chrome", LUMOSET_FAKE_LOCKING_BROWSER);
  addInstances({"a", "b", "c"});
  startLocking("c");
  for (const std::string& broken :
       {std::string("{\"instances\": {\"a\": "),
        std::string(R"({"instances":{"a":{"startUrls":"https://a.example/"}}})"), std::string(R"({"instances":[]})")}) {
    SCOPED_TRACE(broken);
    writeText(settingsFile("team"), broken);
    const auto before = sandbox.tree();
    for (const auto& [operation, call] : std::vector<std::pair<std::string, std::function<Dto()>>>{
             {"LoadInstanceSettings", [&] { return home.LoadInstanceSettings("a"); }},
             {"SaveInstanceSettings",
              [&] {
                return home.SaveInstanceSettings("a", {"x", {}, "", ""});
              }},
             {"LoadWorkspaceSettings", [&] { return home.LoadWorkspaceSettings(); }},
             {"SaveWorkspaceSettings",
              [&] {
                return home.SaveWorkspaceSettings(LaunchSettings{"", {}, "http://p:1", ""});
              }},
             {"ListInstanceRemarks", [&] { return home.ListInstanceRemarks(); }},
             {"StartInstance", [&] { return home.StartInstance("a"); }},
             {"RestartInstance", [&] { return home.RestartInstance("c"); }},
             {"RenameInstance", [&] { return home.RenameInstance("a", "z"); }},
             {"DeleteInstance", [&] { return home.DeleteInstance("a"); }},
             {"PurgeInstance", [&] { return home.PurgeInstance("b"); }},
         }) {
      SCOPED_TRACE(operation);
      shell.clear();
      const Dto answer = call();
      EXPECT_THAT(answer, IsAnswer(1, ::testing::AllOf(::testing::StartsWith("读取启动设置失败: "),
                                                       ::testing::HasSubstr(settingsFile("team").string()))));
      EXPECT_EQ(errorLines(), Args{answer.Msg});
    }
    EXPECT_EQ(readText(settingsFile("team")), broken);
    EXPECT_EQ(sandbox.tree(), before);
    EXPECT_TRUE(running("c")) << "a refused restart leaves the browser running";
    EXPECT_FALSE(running("a"));
  }

  // Settings edited by hand into what would be refused on saving refuse the start.
  writeText(settingsFile("team"), R"({"instances":{"a":{"args":"--user-data-dir=/tmp/elsewhere"}}})");
  EXPECT_THAT(home.StartInstance("a"), refused("启动参数不能指定配置文件目录: --user-data-dir=/tmp/elsewhere"));
  EXPECT_FALSE(running("a"));
}

TEST_F(SettingsOperations, FirefoxGetsItsProxyThroughUserJsAndKeepsTheLinesOfOthers) {
  useWorkspace("fox", "firefox");
  addInstances({"a", "b"});
  const std::string foreign = "// the user's own\nuser_pref(\"browser.startup.homepage\", \"about:blank\");\n";
  writeText(data() / "fox" / "a" / "user.js", foreign);

  // Never a proxy: user.js is not touched, nor made where there is none.
  startRecorded("a");
  startRecorded("b");
  EXPECT_EQ(readText(data() / "fox" / "a" / "user.js"), foreign);
  EXPECT_FALSE(fs::exists(data() / "fox" / "b" / "user.js"));

  ASSERT_THAT(home.SaveInstanceSettings("a", {"", {}, "http://127.0.0.1:3128", ""}), kOk);
  EXPECT_EQ(startRecorded("a"), (Args{browser().string(), "--profile", (data() / "fox" / "a").string()}));
  const std::string withProxy = readText(data() / "fox" / "a" / "user.js");
  EXPECT_EQ(withProxy.rfind(foreign, 0), 0u) << withProxy;
  EXPECT_NE(withProxy.find("user_pref(\"network.proxy.type\", 1);"), std::string::npos) << withProxy;
  EXPECT_NE(withProxy.find("user_pref(\"network.proxy.http\", \"127.0.0.1\");"), std::string::npos);
  EXPECT_NE(withProxy.find("user_pref(\"network.proxy.http_port\", 3128);"), std::string::npos);

  // Taken away, the proxy is set back to Firefox's default, not merely left out.
  ASSERT_THAT(home.SaveInstanceSettings("a", {}), kOk);
  startRecorded("a");
  const std::string cleared = readText(data() / "fox" / "a" / "user.js");
  EXPECT_EQ(cleared.rfind(foreign, 0), 0u) << cleared;
  EXPECT_NE(cleared.find("user_pref(\"network.proxy.type\", 5);"), std::string::npos) << cleared;
  EXPECT_EQ(cleared.find("127.0.0.1"), std::string::npos) << cleared;

  // The workspace's proxy where the instance has none.
  ASSERT_THAT(home.SaveWorkspaceSettings(LaunchSettings{"", {}, "socks5://10.0.0.2:1080", ""}), kOk);
  startRecorded("b");
  EXPECT_NE(readText(data() / "fox" / "b" / "user.js").find("user_pref(\"network.proxy.socks\", \"10.0.0.2\");"),
            std::string::npos);

  // A proxy that cannot be written refuses the start: the browser would go out without it.
  fs::remove(record());
  EXPECT_THAT(home.StartInstance("gone"), IsAnswer(1, "写入 Firefox 代理设置失败"));
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(fs::exists(record()));
}

// A user.js that is a link (an archive or a teammate made it so) is neither read nor written
// through, whether it leads out directly or through a directory link on the way: the start is
// refused before the browser runs, and the file it leads to is as it was.
TEST_F(SettingsOperations, AUserJsThatIsALinkIsNeitherReadNorWrittenThrough) {
  useWorkspace("fox", "firefox");
  addInstances({"a"});
  const fs::path outside = sandbox.root() / "outside";
  writeText(outside / "user.js", "// root's own\n");
  ASSERT_THAT(home.SaveInstanceSettings("a", {"", {}, "http://127.0.0.1:3128", ""}), kOk);
  const fs::path userJs = data() / "fox" / "a" / "user.js";
  fs::create_symlink(outside / "user.js", userJs);
  fs::remove(record());
  EXPECT_THAT(home.StartInstance("a"), IsAnswer(1, "写入 Firefox 代理设置失败"));
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(fs::exists(record()));
  EXPECT_EQ(readText(outside / "user.js"), "// root's own\n");
  EXPECT_TRUE(fs::is_symlink(userJs));
  // Without a proxy, a link there is left alone too.
  ASSERT_THAT(home.SaveInstanceSettings("a", {}), kOk);
  startRecorded("a");
  EXPECT_EQ(readText(outside / "user.js"), "// root's own\n");
}

TEST_F(SettingsOperations, SettingsFollowARenamedInstanceAndGoWithADeletedOne) {
  useWorkspace("team");
  // Without a settings file, renaming and deleting make none.
  addInstances({"p"});
  ASSERT_THAT(home.RenameInstance("p", "q"), kOk);
  ASSERT_THAT(home.PurgeInstance("q"), kOk);
  EXPECT_FALSE(fs::exists(settingsFile("team")));

  addInstances({"a", "b", "c"});
  for (const char* name : {"a", "b", "c"}) {
    ASSERT_THAT(home.SaveInstanceSettings(name, {std::string("note ") + name, {}, "", ""}), kOk);
  }
  ASSERT_THAT(home.RenameInstance("a", "x"), kOk);
  EXPECT_THAT(home.ListInstanceRemarks(), IsAnswer(200, "success", R"({"b":"note b","c":"note c","x":"note a"})"));
  ASSERT_THAT(home.DeleteInstance("b"), kOk);
  ASSERT_THAT(home.PurgeInstance("c"), kOk);
  EXPECT_THAT(home.ListInstanceRemarks(), IsAnswer(200, "success", R"({"x":"note a"})"));

  // An entry left for a name no instance has any more is replaced, not inherited.
  nlohmann::json file = nlohmann::json::parse(readText(settingsFile("team")));
  file["instances"]["y"] = {{"remark", "stale"}, {"proxy", "http://stale:1"}};
  writeText(settingsFile("team"), file.dump());
  ASSERT_THAT(home.RenameInstance("x", "y"), kOk);
  EXPECT_THAT(
      home.LoadInstanceSettings("y"),
      IsAnswer(200, "success", R"({"remark":"note a","startUrls":[],"proxy":"","args":"","automation":false})"));
  EXPECT_THAT(home.ListInstanceRemarks(), IsAnswer(200, "success", R"({"y":"note a"})"));
}

TEST_F(SettingsOperations, RenamingAWorkspaceMovesItWithEverythingInItAndTheCurrentNameFollows) {
  useWorkspace("other");
  useWorkspace("team", "chrome", LUMOSET_FAKE_LOCKING_BROWSER);
  addInstances({"a"});
  ASSERT_THAT(home.SaveInstanceSettings("a", {"note", {}, "", ""}), kOk);

  EXPECT_THAT(home.RenameWorkspace("team", "other"), refused("目录已存在"));
  writeText(data() / "a file", "");
  EXPECT_THAT(home.RenameWorkspace("team", "a file"), refused("目录已存在"));
  EXPECT_THAT(home.RenameWorkspace("team", ""), refused("名称不合法"));
  EXPECT_THAT(home.RenameWorkspace("team", "x/y"), refused("名称不合法"));
  EXPECT_THAT(home.RenameWorkspace("team", ".."), refused("名称不合法"));
  EXPECT_THAT(home.RenameWorkspace("", "x"), refused("名称不合法"));
  EXPECT_THAT(home.RenameWorkspace("ghost", "x"), refused("工作空间不存在"));

  // Not while a browser runs on one of its instances; then neither deleted.
  startLocking("a");
  const auto before = sandbox.tree();
  EXPECT_THAT(home.RenameWorkspace("team", "new"), refused("工作空间中有实例正在运行，请先停止"));
  EXPECT_THAT(home.DeleteWorkspace("team"), refused("工作空间中有实例正在运行，请先停止"));
  EXPECT_THAT(home.PurgeWorkspace("team"), refused("工作空间中有实例正在运行，请先停止"));
  EXPECT_EQ(sandbox.tree(), before);
  ASSERT_THAT(home.StopInstance("a"), kOk);

  EXPECT_THAT(home.RenameWorkspace("team", "新 团队"), kOk);
  EXPECT_FALSE(fs::exists(data() / "team"));
  EXPECT_EQ(readText(data() / "新 团队" / "workspace.json"),
            workspaceRecord("新 团队", "chrome", LUMOSET_FAKE_LOCKING_BROWSER));
  EXPECT_EQ(readText(work() / "conf.json"), R"({"Path":"","lastWorkspace":"新 团队"})");
  EXPECT_THAT(home.ListInstance(), IsAnswer(200, "success", R"(["a"])"));
  EXPECT_THAT(home.ListInstanceRemarks(), IsAnswer(200, "success", R"({"a":"note"})"));

  // Another than the current one: the current name stays.
  EXPECT_THAT(home.RenameWorkspace("other", "second"), kOk);
  EXPECT_EQ(readText(data() / "second" / "workspace.json"), workspaceRecord("second", "chrome", browser().string()));
  EXPECT_EQ(readText(work() / "conf.json"), R"({"Path":"","lastWorkspace":"新 团队"})");
  EXPECT_THAT(home.ListWorkspace(), IsAnswer(200, "success", R"(["second","新 团队"])"));

  // A workspace without its record is renamed all the same.
  fs::create_directories(data() / "bare");
  EXPECT_THAT(home.RenameWorkspace("bare", "covered"), kOk);
  EXPECT_TRUE(fs::is_empty(data() / "covered"));
}

TEST_F(SettingsOperations, DeletingAWorkspaceMakesTheFirstOneLeftCurrentWhenItWasCurrent) {
  for (const char* name : {"c", "a", "b"}) useWorkspace(name);
  addInstances({"inst"});
  writeText(data() / "b" / "inst" / "Preferences", "{}");

  EXPECT_THAT(home.DeleteWorkspace("b"), kOk);
  EXPECT_FALSE(fs::exists(data() / "b"));
  EXPECT_EQ(readText(sandbox.root() / "data-home" / "Trash" / "files" / "b" / "inst" / "Preferences"), "{}");
  EXPECT_EQ(readText(work() / "conf.json"), R"({"Path":"","lastWorkspace":"a"})");

  // Not the current one: the current stays.
  EXPECT_THAT(home.DeleteWorkspace("c"), kOk);
  EXPECT_THAT(home.GetCurrWorkspace(), IsAnswer(200, "success", R"("a")"));

  EXPECT_THAT(home.DeleteWorkspace("ghost"), refused("工作空间不存在"));
  EXPECT_THAT(home.DeleteWorkspace(".."), refused("名称不合法"));
  EXPECT_THAT(home.PurgeWorkspace(""), refused("名称不合法"));

  // The last one, for good: none is left current.
  EXPECT_THAT(home.PurgeWorkspace("a"), kOk);
  EXPECT_FALSE(fs::exists(data() / "a"));
  EXPECT_FALSE(fs::exists(sandbox.root() / "data-home" / "Trash" / "files" / "a"));
  EXPECT_EQ(readText(work() / "conf.json"), R"({"Path":"","lastWorkspace":""})");
  EXPECT_THAT(home.ListWorkspace(), IsAnswer(200, "success", "null"));
}

}  // namespace
}  // namespace lumoset
