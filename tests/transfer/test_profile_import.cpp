// Importing from the browsers on this machine: the profiles found below a sandboxed home (the
// Chromium family natively, in a snap and in a Flatpak, and Firefox), their names, sizes and
// running marks; and ImportProfile, which copies one into a new instance without changing it.
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/importable_profiles.h"
#include "support/answers.h"
#include "support/operations.h"

namespace lumoset {
namespace {

using ::testing::ElementsAre;
using testsupport::IsAnswer;
using testsupport::readText;
using testsupport::treeOf;
using testsupport::writeText;
namespace fs = std::filesystem;

std::string hostName() {
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

// A Chromium lock of this very process on this host: a browser that runs.
std::string liveChromiumLock() { return hostName() + "-" + std::to_string(::getpid()); }

// One profile as a line, its path relative to the sandbox's root.
std::string line(const ImportableProfile& p, const fs::path& root) {
  return p.browser + " | " + p.type + " | " + p.name + " | " + fs::path(p.path).lexically_relative(root).string() +
         " | " + std::to_string(p.size) + " | " + (p.running ? "running" : "-");
}

const std::string kChromeState =
    R"({"os_crypt":{"key":"k"},"profile":{"info_cache":{"Default":{"name":"工作"},"Profile 1":{"name":"Personal"},)"
    R"("Profile 9":{"name":"gone"},"../escape":{"name":"evil"}},"last_used":"Profile 1",)"
    R"("profiles_order":["Default","Profile 1"]}})";

class ProfileDiscovery : public testsupport::SandboxTest {
 protected:
  fs::path home() const { return root() / "home"; }
  fs::path config() const { return root() / "config"; }
  std::vector<std::string> found() const {
    std::vector<std::string> lines;
    for (const ImportableProfile& p : findImportableProfiles({home().string(), config().string()})) {
      lines.push_back(line(p, root()));
    }
    return lines;
  }
};

TEST_F(ProfileDiscovery, FindsEachBrowsersProfilesWithTheirNamesSizesAndLocks) {
  // Google Chrome under $XDG_CONFIG_HOME: two profiles of Local State's four (one has no
  // directory, one names a path outside), caches and locks not counted.
  const fs::path chrome = config() / "google-chrome";
  writeText(chrome / "Local State", kChromeState);
  writeText(chrome / "Last Version", "131.0.6778.85");
  writeText(chrome / "Default" / "Preferences", "{}");
  writeText(chrome / "Default" / "Cookies", "cookies");
  writeText(chrome / "Default" / "Cache" / "Cache_Data" / "data_0", std::string(1000, 'c'));
  writeText(chrome / "Default" / "Service Worker" / "CacheStorage" / "x", std::string(500, 'c'));
  writeText(chrome / "Profile 1" / "Preferences", "{\"a\":1}");
  writeText(chrome / "Profile 1" / "Code Cache" / "js" / "y", std::string(300, 'c'));
  writeText(root() / "escape" / "Preferences", "{}");
  fs::create_symlink("elsewhere.example-" + std::to_string(::getpid()), chrome / "SingletonLock");
  // Chromium without a Local State: its profile known by its Preferences.
  writeText(config() / "chromium" / "Default" / "Preferences", "{}");
  writeText(config() / "chromium" / "Profile 3" / "History", "no preferences, no profile");
  // The Chromium snap, running: its lock names this process on this host.
  const fs::path snap = home() / "snap" / "chromium" / "common" / "chromium";
  const std::string snapState = R"({"profile":{"info_cache":{"Profile 2":{"name":"Snap 用户"}}}})";
  writeText(snap / "Local State", snapState);
  writeText(snap / "Profile 2" / "Bookmarks", "bookmarks");
  fs::create_symlink(liveChromiumLock(), snap / "SingletonLock");
  // Microsoft Edge's Flatpak.
  const fs::path edge = home() / ".var" / "app" / "com.microsoft.Edge" / "config" / "microsoft-edge";
  const std::string edgeState = R"({"profile":{"info_cache":{"Default":{"name":"Edge 账号"}}}})";
  writeText(edge / "Local State", edgeState);
  writeText(edge / "Default" / "Preferences", "{}");
  // Chrome's usual place is not read while $XDG_CONFIG_HOME points elsewhere.
  writeText(home() / ".config" / "google-chrome" / "Local State", R"({"profile":{"info_cache":{"Default":{}}}})");
  writeText(home() / ".config" / "google-chrome" / "Default" / "Preferences", "{}");
  // Firefox: a relative profile (running: its lock names this process at a loopback address)
  // and an absolute one; a section that is no profile.
  const fs::path firefox = home() / ".mozilla" / "firefox";
  writeText(firefox / "profiles.ini",
            "[Install4F96D1932A9F858E]\r\nDefault=abc.default-release\r\nLocked=1\r\n\r\n"
            "[Profile1]\r\nName=Work\r\nIsRelative=0\r\nPath=" +
                (root() / "elsewhere" / "work").string() +
                "\r\n\r\n[Profile0]\nName=default-release\nIsRelative=1\nPath=abc.default-release\nDefault=1\n\n"
                "[General]\nStartWithLastProfile=1\nVersion=2\n");
  writeText(firefox / "abc.default-release" / "prefs.js", "user_pref();");
  writeText(firefox / "abc.default-release" / "cache2" / "entries" / "z", std::string(700, 'c'));
  fs::create_symlink("127.0.0.1:+" + std::to_string(::getpid()), firefox / "abc.default-release" / "lock");
  writeText(root() / "elsewhere" / "work" / "places.sqlite", "places");
  // Firefox as newer releases keep it, under the configuration home.
  writeText(config() / "mozilla" / "firefox" / "profiles.ini", "[Profile0]\nName=新的\nIsRelative=1\nPath=n.新的\n");
  writeText(config() / "mozilla" / "firefox" / "n.新的" / "prefs.js", "pp");
  // The Firefox snap.
  const fs::path firefoxSnap = home() / "snap" / "firefox" / "common" / ".mozilla" / "firefox";
  writeText(firefoxSnap / "profiles.ini", "[Profile0]\nName=snappy\nIsRelative=1\nPath=Profiles/s.default\n");
  writeText(firefoxSnap / "Profiles" / "s.default" / "prefs.js", "p");

  const std::size_t chromeShared = kChromeState.size() + std::string("131.0.6778.85").size();
  EXPECT_THAT(
      found(),
      ElementsAre("Google Chrome | chrome | 工作 | config/google-chrome/Default | " +
                      std::to_string(2 + 7 + chromeShared) + " | -",
                  "Google Chrome | chrome | Personal | config/google-chrome/Profile 1 | " +
                      std::to_string(7 + chromeShared) + " | -",
                  "Chromium | chrome | Default | config/chromium/Default | 2 | -",
                  "Chromium (Snap) | chrome | Snap 用户 | home/snap/chromium/common/chromium/Profile 2 | " +
                      std::to_string(9 + snapState.size()) + " | running",
                  "Microsoft Edge (Flatpak) | edge | Edge 账号 | "
                  "home/.var/app/com.microsoft.Edge/config/microsoft-edge/Default | " +
                      std::to_string(2 + edgeState.size()) + " | -",
                  "Firefox | firefox | Work | elsewhere/work | 6 | -",
                  "Firefox | firefox | default-release | home/.mozilla/firefox/abc.default-release | 12 | running",
                  "Firefox | firefox | 新的 | config/mozilla/firefox/n.新的 | 2 | -",
                  "Firefox (Snap) | firefox | snappy | "
                  "home/snap/firefox/common/.mozilla/firefox/Profiles/s.default | 1 | -"));
}

TEST_F(ProfileDiscovery, WithoutXdgConfigHomeTheConfigurationIsInTheHomeDirectory) {
  const std::string state = R"({"profile":{"info_cache":{"Default":{"name":"Brave 的"}}}})";
  writeText(home() / ".config" / "BraveSoftware" / "Brave-Browser" / "Local State", state);
  writeText(home() / ".config" / "BraveSoftware" / "Brave-Browser" / "Default" / "Preferences", "{}");
  std::vector<std::string> lines;
  for (const ImportableProfile& p : findImportableProfiles({home().string(), ""})) lines.push_back(line(p, root()));
  EXPECT_THAT(lines, ElementsAre("Brave | chrome | Brave 的 | home/.config/BraveSoftware/Brave-Browser/Default | " +
                                 std::to_string(2 + state.size()) + " | -"));
}

TEST(ImportedLocalState, NamesOnlyTheImportedProfileAsDefaultAndKeepsTheRest) {
  const nlohmann::json state = nlohmann::json::parse(localStateForDefault(kChromeState, "Profile 1", "ignored"));
  EXPECT_EQ(state["os_crypt"], nlohmann::json::parse(R"({"key":"k"})"));
  EXPECT_EQ(state["profile"]["info_cache"], nlohmann::json::parse(R"({"Default":{"name":"Personal"}})"));
  EXPECT_EQ(state["profile"]["last_used"], "Default");
  EXPECT_EQ(state["profile"]["profiles_order"], nlohmann::json::parse(R"(["Default"])"));
  // A source without a Local State, or an unreadable one: only the entry, by the name given.
  for (const std::string& source : {std::string(), std::string("not json"), std::string("[1]")}) {
    const nlohmann::json made = nlohmann::json::parse(localStateForDefault(source, "Default", "名字"));
    EXPECT_EQ(made,
              nlohmann::json::parse(R"({"profile":{"info_cache":{"Default":{"name":"名字"}},"last_used":"Default"}})"))
        << source;
  }
}

// ImportProfile, in the sandbox whose HOME and XDG_CONFIG_HOME hold the browsers' profiles.
class ProfileImport : public testsupport::Operations {
 protected:
  ProfileImport() {
    useWorkspace("chrome");
    writeText(chrome() / "Local State", kChromeState);
    writeText(chrome() / "Last Version", "131.0.6778.85");
    writeText(chrome() / "Profile 1" / "Preferences", "{\"a\":1}");
    writeText(chrome() / "Profile 1" / "Cookies", "cookies");
    writeText(chrome() / "Profile 1" / "Local Storage" / "leveldb" / "000003.log", "storage");
    writeText(chrome() / "Profile 1" / "Cache" / "Cache_Data" / "data_0", "cached");
    fs::create_symlink("Preferences", chrome() / "Profile 1" / "Preferences.link");
    fs::create_symlink("../../../outside", chrome() / "Profile 1" / "escape");
    writeText(chrome() / "Default" / "Preferences", "{}");
    writeText(firefox() / "profiles.ini", "[Profile0]\nName=default\nIsRelative=1\nPath=f.default\n");
    writeText(firefox() / "f.default" / "prefs.js", "user_pref();");
    writeText(firefox() / "f.default" / "key4.db", "key");
    writeText(firefox() / "f.default" / "cache2" / "entries" / "z", "cached");
    writeText(firefox() / "f.default" / ".parentlock", "");
  }
  void useWorkspace(const std::string& type) {
    workspace("team", std::string(R"({"browserPath":")") + LUMOSET_FAKE_BROWSER + R"(","browserType":")" + type +
                          R"(","workspace":"team"})");
    setCurrent("team");
  }
  fs::path chrome() const { return root() / "config" / "google-chrome"; }
  fs::path firefox() const { return root() / "home" / ".mozilla" / "firefox"; }
  fs::path instance(const std::string& name) const { return data() / "team" / name; }
  std::vector<std::string> workspaceEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(data() / "team")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ProfileImport, AChromiumProfileBecomesTheInstancesDefaultAndTheSourceStaysAsItWas) {
  const std::vector<std::string> before = treeOf(chrome());
  const fs::path source = chrome() / "Profile 1";
  // Its two links (one in, one out) are left out and counted.
  ASSERT_THAT(home.ImportProfile(source.string(), "b"), IsAnswer(200, "success", R"("（已略过 2 个链接）")"));

  EXPECT_EQ(treeOf(chrome()), before);
  EXPECT_THAT(
      treeOf(instance("b")),
      ElementsAre("Default/", "Default/Cookies=cookies", "Default/Local Storage/", "Default/Local Storage/leveldb/",
                  "Default/Local Storage/leveldb/000003.log=storage", "Default/Preferences={\"a\":1}",
                  "Last Version=131.0.6778.85", ::testing::StartsWith("Local State=")));
  const nlohmann::json state = nlohmann::json::parse(readText(instance("b") / "Local State"));
  EXPECT_EQ(state["profile"]["info_cache"], nlohmann::json::parse(R"({"Default":{"name":"Personal"}})"));
  EXPECT_EQ(state["profile"]["last_used"], "Default");
  EXPECT_EQ(state["os_crypt"]["key"], "k");
  EXPECT_NE(readText(data() / "team" / "state.json").find("\"b\""), std::string::npos);
  EXPECT_THAT(infoLines(), ::testing::Contains("从浏览器导入: " + source.string() + " -> b"));
  EXPECT_THAT(workspaceEntries(), ElementsAre("b", "state.json", "workspace.json"));
  // Progress was told, ending with everything done.
  nlohmann::json last;
  for (const auto& [event, data] : shell.events()) {
    if (event == "ProfileProgress") last = nlohmann::json::parse(data);
  }
  EXPECT_EQ(last["action"], "import");
  EXPECT_EQ(last["filesDone"], 3);
  EXPECT_EQ(last["bytesDone"], std::string("{\"a\":1}cookiesstorage").size());
}

TEST_F(ProfileImport, AFirefoxProfileBecomesTheInstancesProfileWithoutCachesAndLocks) {
  useWorkspace("firefox");
  ASSERT_THAT(home.ImportProfile((firefox() / "f.default").string(), "f"), IsAnswer(200, "success", "null"));
  EXPECT_THAT(treeOf(instance("f")), ElementsAre("key4.db=key", "prefs.js=user_pref();"));
  EXPECT_TRUE(fs::exists(firefox() / "f.default" / "cache2" / "entries" / "z"));
}

TEST_F(ProfileImport, WhatCannotBeImportedIsRefusedAndNothingIsMade) {
  const fs::path chromeProfile = chrome() / "Profile 1";
  const fs::path foxProfile = firefox() / "f.default";
  fs::create_directories(instance("taken"));
  struct Case {
    std::string type;  // the workspace's
    fs::path source;
    std::string name;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"chrome", chromeProfile, "taken", "实例已存在"},
      {"chrome", chromeProfile, "..", "名称不合法"},
      {"chrome", foxProfile, "c", "浏览器类型与工作空间不同"},
      {"edge", chromeProfile, "c", "浏览器类型与工作空间不同"},
      {"firefox", chromeProfile, "c", "浏览器类型与工作空间不同"},
      // Only a profile the search finds: not another directory, nor one Local State lists
      // without it being there.
      {"chrome", chrome(), "c", "不是本机浏览器的配置文件"},
      {"chrome", chrome() / "Profile 9", "c", "不是本机浏览器的配置文件"},
      {"chrome", root() / "work", "c", "不是本机浏览器的配置文件"},
  };
  for (const Case& c : cases) {
    useWorkspace(c.type);
    EXPECT_THAT(home.ImportProfile(c.source.string(), c.name), IsAnswer(1, c.message, "null"))
        << c.type << " " << c.source << " " << c.name;
    EXPECT_THAT(workspaceEntries(), ElementsAre("taken", "workspace.json"));
  }
}

// Links in the profile, however they are chained, are left out of the copy and counted: the
// instance holds none, and what its browser then writes stays inside it. A hard link is a file
// like any other, copied as one of the instance's own.
TEST_F(ProfileImport, LinksInTheProfileAreLeftOutAndWhatTheInstanceWritesStaysInside) {
  const fs::path victim = root() / "outside" / "victim";
  const fs::path profile = chrome() / "Profile 1";
  fs::remove(profile / "Cookies");
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name in the profile, target
    std::string hardLinked;                                  // a name hard-linked to the victim
    int counted;
  };
  const std::vector<Case> cases = {
      {"a chain of links", {{"d/s", ".."}, {"Cookies", "../d/s/d/s/../../../../outside/victim"}}, "", 4},
      {"a link to a link", {{"one", "two"}, {"two", victim.string()}, {"Cookies", "one"}}, "", 5},
      {"a link to an absolute path", {{"Cookies", victim.string()}}, "", 3},
      {"'..' through a link", {{"up", "."}, {"Cookies", "up/../../../outside/victim"}}, "", 4},
      {"a hard link", {}, "Cookies", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeText(victim, "untouched");
    for (const auto& [name, target] : c.links) {
      fs::create_directories((profile / name).parent_path());
      fs::create_symlink(target, profile / name);
    }
    if (!c.hardLinked.empty()) fs::create_hard_link(victim, profile / c.hardLinked);
    ASSERT_THAT(home.ImportProfile(profile.string(), "b"),
                IsAnswer(200, "success", "\"（已略过 " + std::to_string(c.counted) + " 个链接）\""));
    for (const std::string& line : treeOf(instance("b"))) EXPECT_EQ(line.find("->"), std::string::npos) << line;
    // The instance's browser writes its cookies: into the instance, nothing outside.
    writeText(instance("b") / "Default" / "Cookies", "owned");
    EXPECT_EQ(readText(victim), "untouched");
    EXPECT_EQ(treeOf(root() / "outside"), (std::vector<std::string>{"victim=untouched"}));
    fs::remove_all(instance("b"));
    for (const auto& [name, target] : c.links) fs::remove(profile / name);
    fs::remove_all(profile / "d");
    if (!c.hardLinked.empty()) fs::remove(profile / c.hardLinked);
  }
}

// Local State and Last Version, which the import reads and writes itself, are never read
// through a link: one there (to a file this user may read and that is no browser's) refuses
// the import, naming the link, and nothing of it reaches the workspace.
TEST_F(ProfileImport, ALinkWhereTheImportReadsItsFilesRefusesTheImport) {
  const fs::path secret = root() / "outside" / "shadow";
  writeText(secret, "root:secret");
  for (const std::string name : {"Last Version", "Local State"}) {
    SCOPED_TRACE(name);
    const fs::path kept = root() / "kept";
    fs::rename(chrome() / name, kept);
    fs::create_symlink(secret, chrome() / name);
    EXPECT_THAT(home.ImportProfile((chrome() / "Profile 1").string(), "b"),
                IsAnswer(1, "导入实例失败: link " + (chrome() / name).string() + ": a link, not followed",
                         R"({"Op":"link","Path":")" + (chrome() / name).string() + R"(","Err":40})"));
    EXPECT_THAT(workspaceEntries(), ElementsAre("workspace.json"));
    fs::remove(chrome() / name);
    fs::rename(kept, chrome() / name);
  }
  // With its own files back, the same profile is imported, its Last Version with it.
  ASSERT_THAT(home.ImportProfile((chrome() / "Profile 1").string(), "b"),
              IsAnswer(200, "success", R"("（已略过 2 个链接）")"));
  EXPECT_EQ(readText(instance("b") / "Last Version"), "131.0.6778.85");
}

TEST_F(ProfileImport, AProfileItsBrowserHoldsIsRefused) {
  fs::create_symlink(liveChromiumLock(), chrome() / "SingletonLock");
  EXPECT_THAT(home.ImportProfile((chrome() / "Profile 1").string(), "b"), IsAnswer(1, "请先关闭该浏览器", "null"));
  useWorkspace("firefox");
  fs::create_symlink("127.0.0.1:+" + std::to_string(::getpid()), firefox() / "f.default" / "lock");
  EXPECT_THAT(home.ImportProfile((firefox() / "f.default").string(), "f"), IsAnswer(1, "请先关闭该浏览器", "null"));
  EXPECT_THAT(workspaceEntries(), ElementsAre("workspace.json"));
}

// A shell that cancels the work under way as soon as it is told of its progress.
class CancellingShell : public testsupport::RecordingShell {
 public:
  explicit CancellingShell(HomeEvent& home) : home_(home) {}
  void emit(std::string_view event, std::string_view data) override {
    RecordingShell::emit(event, data);
    if (event == "ProfileProgress") home_.CancelInstances();
  }

 private:
  HomeEvent& home_;
};

TEST_F(ProfileImport, ACancelledImportLeavesNothing) {
  CancellingShell cancelling(home);
  home.startup(&cancelling);
  const std::vector<std::string> before = treeOf(chrome());
  EXPECT_THAT(home.ImportProfile((chrome() / "Profile 1").string(), "b"), IsAnswer(1, "已取消", "null"));
  EXPECT_THAT(workspaceEntries(), ElementsAre("workspace.json"));
  EXPECT_EQ(treeOf(chrome()), before);
}

}  // namespace
}  // namespace lumoset
