// Finding the default browser: the search over the two look-ups (messages, console lines,
// which look-ups run), the XDG look-up in a temporary environment, and the browser type of a
// path.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "browser/browser_type.h"
#include "browser/default_browser.h"
#include "platform/browser_lookup.h"
#include "service/failure.h"
#include "support/fake_browser.h"
#include "workspaces/browser_choice.h"

namespace lumoset {
namespace {

using platform::LookupResult;
using platform::LookupStep;
using testsupport::Sandbox;
using testsupport::writeText;
namespace fs = std::filesystem;

// ---- the search over a scripted look-up ----

struct Step {
  std::optional<LookupStep> failure;  // none: the value is found
  std::string value;
  std::string subject;
  int err = 0;  // the failure's error number; 0 for one known only by its text
};

Step found(std::string value) {
  Step step;
  step.value = std::move(value);
  return step;
}

Step failed(LookupStep failure, std::string subject, int err) {
  Step step;
  step.failure = failure;
  step.subject = std::move(subject);
  step.err = err;
  return step;
}

class ScriptedLookup : public platform::BrowserLookup {
 public:
  ScriptedLookup(Step id, Step command) : id_(std::move(id)), command_(std::move(command)) {}

  LookupResult defaultId() override { return answer(id_); }
  LookupResult command(const std::string& id) override {
    journal.push_back("command of " + id);
    return answer(command_);
  }
  std::string programPath(const std::string& token) override { return "resolved:" + token; }

  std::vector<std::string> journal;

 private:
  static LookupResult answer(const Step& step) {
    if (!step.failure) return step.value;
    Error error;
    error.err = step.err;
    error.path = step.subject;
    error.text = step.err != 0 ? "error " + std::to_string(step.err) : "unexpected type";
    return fail(*step.failure, std::move(error));
  }
  Step id_;
  Step command_;
};

const std::string kUserChoice = R"(Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.html\UserChoice)";

struct SearchCase {
  const char* name;
  Step id;
  Step command;
  std::string json;
  std::string console;
  std::vector<std::string> journal;
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class DefaultBrowserSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(DefaultBrowserSearch, AnswersPrintsAndLooksUpTheCommandOnlyAfterTheId) {
  const SearchCase& c = GetParam();
  ScriptedLookup lookup(c.id, c.command);
  std::ostringstream console;
  const Dto answer = answerOf(lookUpDefaultBrowser(lookup, console));
  EXPECT_EQ(toJson(answer), c.json);
  EXPECT_EQ(console.str(), c.console);
  EXPECT_EQ(lookup.journal, c.journal);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, DefaultBrowserSearch,
    ::testing::Values(
        SearchCase{
            "UserChoiceMissing",
            failed(LookupStep::Open, kUserChoice, 2),
            {},
            R"({"code":1,"msg":"无法打开注册表项: Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.html\\UserChoice","data":2})",
            "",
            {}},
        SearchCase{"ProgidUnreadable",
                   failed(LookupStep::Read, "", 2),
                   {},
                   R"({"code":1,"msg":"无法获取注册表值: ","data":2})",
                   "",
                   {}},
        SearchCase{"CommandKeyMissing",
                   found("ChromeHTML"),
                   failed(LookupStep::Open, R"(ChromeHTML\shell\open\command)", 2),
                   R"({"code":1,"msg":"无法打开注册表项: ChromeHTML\\shell\\open\\command","data":2})",
                   "获取注册表值成功, Progid -> {} ChromeHTML\n",
                   {"command of ChromeHTML"}},
        SearchCase{"CommandOfAnotherType",
                   found("ChromeHTML"),
                   failed(LookupStep::Read, "", 0),
                   R"({"code":1,"msg":"无法读取注册表值: ","data":{}})",
                   "获取注册表值成功, Progid -> {} ChromeHTML\n",
                   {"command of ChromeHTML"}},
        SearchCase{"Found",
                   found("ChromeHTML"),
                   found(R"("C:\Program Files\Google\chrome.exe" --single-argument %1)"),
                   R"({"code":200,"msg":"success","data":"resolved:C:\\Program Files\\Google\\chrome.exe"})",
                   "获取注册表值成功, Progid -> {} ChromeHTML\n"
                   "读取注册表成功: 默认浏览器命令: \"C:\\Program Files\\Google\\chrome.exe\" --single-argument %1\n"
                   "命令解析结果: {} [C:\\Program Files\\Google\\chrome.exe --single-argument %1]\n",
                   {"command of ChromeHTML"}},
        SearchCase{"CommandWithoutToken",
                   found("Blank"),
                   found(R"( "" " )"),
                   R"({"code":1,"msg":"默认浏览器命令为空","data":null})",
                   "获取注册表值成功, Progid -> {} Blank\n"
                   "读取注册表成功: 默认浏览器命令:  \"\" \" \n"
                   "命令解析结果: {} []\n",
                   {"command of Blank"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the XDG look-up ----
// (Windows reads the registry instead: test_browser_lookup_registry.cpp.)
#ifndef _WIN32

class XdgLookup : public ::testing::Test {
 protected:
  Dto find() {
    console_.str("");
    auto lookup = platform::makeBrowserLookup();
    return answerOf(lookUpDefaultBrowser(*lookup, console_));
  }
  std::string console() const { return console_.str(); }

  void desktopEntry(const fs::path& applications, const std::string& id, const std::string& exec) {
    writeText(applications / id, "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + exec + "\n");
  }
  void defaults(const fs::path& file, const std::string& type, const std::string& ids) {
    writeText(file, "[Added Associations]\n" + type + "=ignored.desktop;\n\n[Default Applications]\n" + type + "=" +
                        ids + "\n");
  }
  fs::path apps() const { return sandbox_.root() / "share" / "applications"; }

  Sandbox sandbox_;
  std::ostringstream console_;
};

TEST_F(XdgLookup, FindsTheSchemeHandlerAndItsExecutable) {
  const fs::path browser = sandbox_.root() / "My Browsers" / "google-chrome";
  desktopEntry(apps(), "chrome.desktop", "\"" + browser.string() + "\" --new-window %U");
  defaults(sandbox_.root() / "config" / "mimeapps.list", "x-scheme-handler/http", "chrome.desktop;");

  EXPECT_EQ(toJson(find()), R"({"code":200,"msg":"success","data":")" + browser.string() + "\"}");
  EXPECT_EQ(console(),
            "获取注册表值成功, Progid -> {} chrome.desktop\n"
            "读取注册表成功: 默认浏览器命令: \"" +
                browser.string() +
                "\" --new-window \n"
                "命令解析结果: {} [" +
                browser.string() + " --new-window]\n");
}

TEST_F(XdgLookup, FilesAreConsultedInTheStandardOrder) {
  sandbox_.setText("XDG_CURRENT_DESKTOP", "Test:Other");
  const fs::path root = sandbox_.root();
  // Most important first; each names an installed entry of its own.
  const std::vector<fs::path> files = {
      root / "config" / "test-mimeapps.list",
      root / "config" / "other-mimeapps.list",
      root / "config" / "mimeapps.list",
      root / "etc" / "test-mimeapps.list",
      root / "etc" / "mimeapps.list",
      root / "data-home" / "applications" / "mimeapps.list",
      root / "share" / "applications" / "test-mimeapps.list",
      root / "share" / "applications" / "mimeapps.list",
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string id = "b" + std::to_string(i) + ".desktop";
    desktopEntry(apps(), id, "/opt/b" + std::to_string(i));
    defaults(files[i], "x-scheme-handler/http", id);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].string());
    EXPECT_EQ(toJson(find()), R"({"code":200,"msg":"success","data":"/opt/b)" + std::to_string(i) + "\"}");
    fs::remove(files[i]);
  }
}

TEST_F(XdgLookup, SkipsEntriesThatAreNotInstalledAndFallsBackToHtml) {
  const fs::path config = sandbox_.root() / "config" / "mimeapps.list";
  desktopEntry(sandbox_.root() / "data-home" / "applications", "mine.desktop", "/opt/mine");
  desktopEntry(apps(), "html.desktop", "/opt/html");

  writeText(config, "[Default Applications]\nx-scheme-handler/http = gone.desktop ; mine.desktop\n");
  EXPECT_EQ(toJson(find()), R"({"code":200,"msg":"success","data":"/opt/mine"})");

  writeText(config, "[Default Applications]\ntext/html=html.desktop\nx-scheme-handler/https=mine.desktop\n");
  EXPECT_EQ(toJson(find()), R"({"code":200,"msg":"success","data":"/opt/html"})");

  // A key outside the [Default Applications] group is no default.
  writeText(config, "[Added Associations]\nx-scheme-handler/http=mine.desktop\n");
  EXPECT_EQ(find().Msg, "无法获取注册表值: x-scheme-handler/http, text/html");
}

TEST_F(XdgLookup, ResolvesABareProgramNameThroughPath) {
  const fs::path root = sandbox_.root();
  testsupport::writeText(root / "first" / "firefox-esr", "not executable", fs::perms(0644));
  testsupport::installFakeBrowser(root / "second" / "firefox-esr");
  sandbox_.setText("PATH", "relative:" + (root / "first").string() + "::" + (root / "second").string());
  desktopEntry(apps(), "firefox-esr.desktop", "firefox-esr %u");
  defaults(root / "config" / "mimeapps.list", "x-scheme-handler/http", "firefox-esr.desktop");

  EXPECT_EQ(toJson(find()),
            R"({"code":200,"msg":"success","data":")" + (root / "second" / "firefox-esr").string() + "\"}");
  EXPECT_EQ(console(),
            "获取注册表值成功, Progid -> {} firefox-esr.desktop\n"
            "读取注册表成功: 默认浏览器命令: firefox-esr \n"
            "命令解析结果: {} [firefox-esr]\n");

  // Found nowhere: the name is answered as it is, and starting it fails later.
  sandbox_.setText("PATH", (root / "first").string());
  EXPECT_EQ(toJson(find()), R"({"code":200,"msg":"success","data":"firefox-esr"})");
}

TEST_F(XdgLookup, DecodesEscapesAndDropsFieldCodes) {
  desktopEntry(apps(), "b.desktop", R"(/opt/my\sbrowser/run --title=100%% %i %c %k --file %F %f)");
  defaults(sandbox_.root() / "config" / "mimeapps.list", "x-scheme-handler/http", "b.desktop");
  EXPECT_EQ(toJson(find()), R"({"code":200,"msg":"success","data":"/opt/my"})");
  EXPECT_EQ(console(),
            "获取注册表值成功, Progid -> {} b.desktop\n"
            "读取注册表成功: 默认浏览器命令: /opt/my browser/run --title=100%    --file  \n"
            "命令解析结果: {} [/opt/my browser/run --title=100% --file]\n");
}

TEST_F(XdgLookup, FailuresNameWhatWasLookedUp) {
  const fs::path root = sandbox_.root();
  const std::string searched = (root / "config" / "mimeapps.list").string() + ":" +
                               (root / "etc" / "mimeapps.list").string() + ":" +
                               (root / "data-home" / "applications" / "mimeapps.list").string() + ":" +
                               (root / "share" / "applications" / "mimeapps.list").string();
  EXPECT_EQ(toJson(find()), R"({"code":1,"msg":"无法打开注册表项: )" + searched + R"(","data":2})");
  EXPECT_EQ(console(), "");

  const fs::path list = root / "config" / "mimeapps.list";
  writeText(list, "[Default Applications]\nimage/png=viewer.desktop\n");
  EXPECT_EQ(toJson(find()), R"({"code":1,"msg":"无法获取注册表值: x-scheme-handler/http, text/html","data":2})");
  EXPECT_EQ(console(), "");

  defaults(list, "x-scheme-handler/http", "gone.desktop");
  EXPECT_EQ(toJson(find()), R"({"code":1,"msg":"无法打开注册表项: gone.desktop","data":2})");
  EXPECT_EQ(console(), "获取注册表值成功, Progid -> {} gone.desktop\n");

  // A hidden entry counts as removed.
  writeText(apps() / "gone.desktop", "[Desktop Entry]\nExec=/opt/gone\nHidden=true\n");
  EXPECT_EQ(find().Msg, "无法打开注册表项: gone.desktop");

  // An id that is a path is never followed out of the applications folders.
  writeText(root / "outside.desktop", "[Desktop Entry]\nExec=/opt/outside\n");
  defaults(list, "x-scheme-handler/http", "../../outside.desktop");
  EXPECT_EQ(find().Msg, "无法打开注册表项: ../../outside.desktop");

  writeText(apps() / "noexec.desktop", "[Desktop Entry]\nName=x\n[Other Group]\nExec=/opt/other\n");
  defaults(list, "x-scheme-handler/http", "noexec.desktop");
  EXPECT_EQ(toJson(find()),
            R"({"code":1,"msg":"无法读取注册表值: )" + (apps() / "noexec.desktop").string() + R"( Exec","data":2})");
}

// Each look-up reads the folders that the environment names at that moment, and passes over
// relative values as the XDG rules say.
TEST_F(XdgLookup, EachLookUpFollowsTheEnvironmentOfItsMoment) {
  const fs::path root = sandbox_.root();
  desktopEntry(apps(), "a.desktop", "/opt/a");
  desktopEntry(root / "other-data" / "applications", "b.desktop", "/opt/b");
  defaults(root / "config" / "mimeapps.list", "x-scheme-handler/http", "a.desktop");
  defaults(root / "other-config" / "mimeapps.list", "x-scheme-handler/http", "b.desktop");
  EXPECT_EQ(toJson(find()), R"({"code":200,"msg":"success","data":"/opt/a"})");

  sandbox_.setText("XDG_CONFIG_HOME", (root / "other-config").string());
  sandbox_.setText("XDG_DATA_HOME", (root / "other-data").string());
  EXPECT_EQ(toJson(find()), R"({"code":200,"msg":"success","data":"/opt/b"})");

  // A relative data home counts as unset: HOME's .local/share holds no b.desktop.
  sandbox_.setText("XDG_DATA_HOME", "other-data");
  fs::create_directories(sandbox_.work() / "other-data" / "applications");
  fs::copy(root / "other-data" / "applications" / "b.desktop", sandbox_.work() / "other-data" / "applications");
  EXPECT_EQ(find().Msg, "无法打开注册表项: b.desktop");
}

TEST_F(XdgLookup, ExecOfBlanksAndQuotesOnlyHasNoCommand) {
  desktopEntry(apps(), "blank.desktop", R"(" "  "")");
  defaults(sandbox_.root() / "config" / "mimeapps.list", "x-scheme-handler/http", "blank.desktop");
  EXPECT_EQ(toJson(find()), R"({"code":1,"msg":"默认浏览器命令为空","data":null})");
  EXPECT_EQ(console(),
            "获取注册表值成功, Progid -> {} blank.desktop\n"
            "读取注册表成功: 默认浏览器命令: \" \"  \"\"\n"
            "命令解析结果: {} []\n");
}

#endif

// ---- the browser type of a path ----

struct TypeCase {
  std::string path;
  std::string type;
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << '"' << c.path << '"'; }

class BrowserType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(BrowserType, FollowsTheSuffixAndProgramNameRules) {
  EXPECT_EQ(browserTypeFromPath(GetParam().path), GetParam().type) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, BrowserType,
    ::testing::Values(
        TypeCase{R"(C:\Program Files\Google\Chrome\Application\chrome.exe)", "chrome"},
        TypeCase{R"(C:\Apps\mychrome.exe)", "chrome"}, TypeCase{R"(C:\Apps\Chrome.exe)", ""},
        TypeCase{"chrome.exe", "chrome"}, TypeCase{"hrome.exe", ""},
        TypeCase{R"(C:\Mozilla Firefox\firefox.exe)", "firefox"}, TypeCase{R"(C:\Edge\msedge.exe)", "edge"},
        TypeCase{R"(C:\Edge\msedge.exe.bak)", ""}, TypeCase{"/opt/chrome.exe/firefox.exe", "firefox"},
        TypeCase{"/usr/bin/google-chrome", "chrome"}, TypeCase{"/usr/bin/google-chrome-stable", "chrome"},
        TypeCase{"/usr/bin/google-chrome-beta", "chrome"}, TypeCase{"/usr/bin/chromium", "chrome"},
        TypeCase{"/snap/bin/chromium-browser", "chrome"}, TypeCase{"/usr/bin/firefox", "firefox"},
        TypeCase{"/usr/bin/firefox-esr", "firefox"}, TypeCase{"firefox", "firefox"},
        TypeCase{"/usr/bin/microsoft-edge", "edge"}, TypeCase{"/usr/bin/microsoft-edge-stable", "edge"},
        TypeCase{"/usr/bin/microsoft-edge-beta", "edge"}, TypeCase{"/usr/bin/brave-browser", "chrome"},
        TypeCase{"/usr/bin/brave-browser-stable", "chrome"}, TypeCase{"/opt/brave.com/brave/brave", "chrome"},
        TypeCase{"/usr/bin/vivaldi", "chrome"}, TypeCase{"/usr/bin/vivaldi-stable", "chrome"},
        TypeCase{"/usr/bin/opera", "chrome"}, TypeCase{"/snap/bin/chromium", "chrome"},
        TypeCase{"/usr/bin/vivaldi-snapshot", ""}, TypeCase{"/usr/bin/opera-beta", ""}, TypeCase{"/usr/bin/Brave", ""},
        TypeCase{"/usr/bin/snap", ""}, TypeCase{"/usr/bin/my-firefox", ""}, TypeCase{"/usr/bin/Firefox", ""},
        TypeCase{"/usr/lib/firefox/firefox.sh", ""}, TypeCase{"/usr/bin/google-chrome-unstable", ""},
        TypeCase{"/opt/firefox/", ""}, TypeCase{"", ""}));

}  // namespace
}  // namespace lumoset
