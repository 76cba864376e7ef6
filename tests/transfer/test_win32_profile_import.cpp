// Windows: the profiles of the Windows builds of the browsers, found below a sandboxed Local
// AppData (the Chromium family's user-data directories) and roaming AppData (Firefox's
// profiles.ini), with their names, sizes and running marks; and where the program takes those
// folders from.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "browser/importable_profiles.h"
#include "platform/data_home.h"
#include "support/known_folder.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testsupport::u8path;
using testsupport::u8string;
using testsupport::writeText;

using testsupport::knownFolder;

TEST(AppDataFolders, AreTheUsersKnownFoldersWhateverTheVariablesSay) {
  testsupport::Sandbox sandbox;
  sandbox.set("LOCALAPPDATA", sandbox.root() / "local");
  sandbox.set("APPDATA", sandbox.root() / "roaming");
  const Result<platform::AppDataFolders> folders = platform::appDataFolders();
  ASSERT_TRUE(folders.ok()) << folders.error().text;
  EXPECT_EQ(folders->local, knownFolder(FOLDERID_LocalAppData));
  EXPECT_EQ(folders->roaming, knownFolder(FOLDERID_RoamingAppData));
}

// A file held open as a running browser holds its lock: shared with no one.
class HeldFile {
 public:
  explicit HeldFile(const fs::path& path) {
    fs::create_directories(path.parent_path());
    handle_ = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  ~HeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

const std::string kChromeState =
    R"({"os_crypt":{"encrypted_key":"k"},"profile":{"info_cache":{"Default":{"name":"工作"},)"
    R"("Profile 1":{"name":"Personal"},"Profile 9":{"name":"gone"},"..\\escape":{"name":"evil"},)"
    R"("../escape":{"name":"evil"}},"last_used":"Profile 1"}})";

class WindowsProfileDiscovery : public testsupport::SandboxTest {
 protected:
  fs::path local() const { return root() / "Local"; }
  fs::path roaming() const { return root() / "Roaming"; }

  // Every profile found, one line each, its path relative to the sandbox with '/'.
  std::vector<std::string> found() const {
    std::vector<std::string> lines;
    const ProfilePlaces places{u8string(root() / "home"), "", u8string(local()), u8string(roaming())};
    for (const ImportableProfile& p : findImportableProfiles(places)) {
      std::string relative = u8string(u8path(p.path).lexically_relative(root()));
      for (char& c : relative) c = c == '\\' ? '/' : c;
      lines.push_back(p.browser + " | " + p.type + " | " + p.name + " | " + relative + " | " + std::to_string(p.size) +
                      " | " + (p.running ? "running" : "-"));
    }
    return lines;
  }
};

TEST_F(WindowsProfileDiscovery, FindsEachBrowsersProfilesWhereItsWindowsBuildKeepsThem) {
  const std::size_t chromeShared = kChromeState.size() + std::string("131.0.6778.86").size();
  const fs::path chrome = local() / "Google" / "Chrome" / "User Data";
  const fs::path firefox = roaming() / "Mozilla" / "Firefox";
  struct Layout {
    const char* name;
    std::function<void()> make;
    std::vector<std::string> expected;
  } layouts[] = {
      {"ChromeWithALocalStateNamingTwoProfiles",
       [&] {
         // Of Local State's five, one has no directory and two name a path outside (either
         // separator); caches are not counted.
         writeText(chrome / "Local State", kChromeState);
         writeText(chrome / "Last Version", "131.0.6778.86");
         writeText(chrome / "Default" / "Preferences", "{}");
         writeText(chrome / "Default" / "Cache" / "Cache_Data" / "data_0", std::string(1000, 'c'));
         writeText(chrome / "Profile 1" / "Preferences", "{\"a\":1}");
         writeText(local() / "Google" / "Chrome" / "escape" / "Preferences", "{}");
       },
       {"Google Chrome | chrome | 工作 | Local/Google/Chrome/User Data/Default | " + std::to_string(2 + chromeShared) +
            " | -",
        "Google Chrome | chrome | Personal | Local/Google/Chrome/User Data/Profile 1 | " +
            std::to_string(7 + chromeShared) + " | -"}},
      {"EachOfTheFamilyInItsOwnFolder",
       [&] {
         writeText(local() / "Chromium" / "User Data" / "Default" / "Preferences", "{}");
         writeText(local() / "Microsoft" / "Edge" / "User Data" / "Default" / "Preferences", "{}");
         writeText(local() / "BraveSoftware" / "Brave-Browser" / "User Data" / "Profile 2" / "Preferences", "{}");
         writeText(local() / "Vivaldi" / "User Data" / "Default" / "Preferences", "{}");
       },
       {"Chromium | chrome | Default | Local/Chromium/User Data/Default | 2 | -",
        "Microsoft Edge | edge | Default | Local/Microsoft/Edge/User Data/Default | 2 | -",
        "Brave | chrome | Profile 2 | Local/BraveSoftware/Brave-Browser/User Data/Profile 2 | 2 | -",
        "Vivaldi | chrome | Default | Local/Vivaldi/User Data/Default | 2 | -"}},
      {"FirefoxWithRelativeAndAbsoluteProfiles",
       [&] {
         writeText(firefox / "profiles.ini",
                   "[Install308046B0AF4A39CB]\r\nDefault=Profiles/abc.default-release\r\nLocked=1\r\n\r\n"
                   "[Profile1]\r\nName=Work\r\nIsRelative=0\r\nPath=" +
                       u8string(root() / "elsewhere" / "work") +
                       "\r\n\r\n[Profile0]\r\nName=default-release\r\nIsRelative=1\r\n"
                       "Path=Profiles/abc.default-release\r\nDefault=1\r\n\r\n"
                       "[Profile2]\r\nName=旧的\r\nIsRelative=1\r\nPath=Profiles\\old.default\r\n\r\n"
                       "[Profile3]\r\nName=gone\r\nIsRelative=1\r\nPath=Profiles/gone\r\n\r\n"
                       "[General]\r\nStartWithLastProfile=1\r\nVersion=2\r\n");
         writeText(firefox / "Profiles" / "abc.default-release" / "prefs.js", "user_pref();");
         writeText(firefox / "Profiles" / "abc.default-release" / "cache2" / "entries" / "z", std::string(700, 'c'));
         writeText(firefox / "Profiles" / "old.default" / "prefs.js", "pp");
         writeText(root() / "elsewhere" / "work" / "places.sqlite", "places");
       },
       {"Firefox | firefox | Work | elsewhere/work | 6 | -",
        "Firefox | firefox | default-release | Roaming/Mozilla/Firefox/Profiles/abc.default-release | 12 | -",
        "Firefox | firefox | 旧的 | Roaming/Mozilla/Firefox/Profiles/old.default | 2 | -"}},
      {"MissingFolders", [] {}, {}},
      {"WhereTheLinuxBuildsKeepThemIsNotRead",
       [&] {
         writeText(root() / "home" / ".config" / "google-chrome" / "Default" / "Preferences", "{}");
         writeText(root() / "home" / ".mozilla" / "firefox" / "profiles.ini",
                   "[Profile0]\nName=x\nIsRelative=1\nPath=x.default\n");
         writeText(root() / "home" / ".mozilla" / "firefox" / "x.default" / "prefs.js", "p");
       },
       {}},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    for (const fs::path& dir : {local(), roaming(), root() / "elsewhere", root() / "home"}) fs::remove_all(dir);
    layout.make();
    EXPECT_EQ(found(), layout.expected);
  }
}

TEST_F(WindowsProfileDiscovery, AProfileWhoseLockIsHeldOpenIsMarkedRunning) {
  const fs::path edge = local() / "Microsoft" / "Edge" / "User Data";
  writeText(edge / "Default" / "Preferences", "{}");
  const fs::path firefox = roaming() / "Mozilla" / "Firefox";
  writeText(firefox / "profiles.ini", "[Profile0]\nName=p\nIsRelative=1\nPath=Profiles/p.default\n");
  writeText(firefox / "Profiles" / "p.default" / "prefs.js", "p");
  const HeldFile edgeLock(edge / "lockfile");
  const HeldFile firefoxLock(firefox / "Profiles" / "p.default" / "parent.lock");
  ASSERT_TRUE(edgeLock.held() && firefoxLock.held());
  EXPECT_THAT(found(),
              ElementsAre("Microsoft Edge | edge | Default | Local/Microsoft/Edge/User Data/Default | 2 | running",
                          "Firefox | firefox | p | Roaming/Mozilla/Firefox/Profiles/p.default | 1 | running"));
}

}  // namespace
}  // namespace lumoset
