// What of a profile a copy or an archive leaves out, as paths of Debian's chromium and
// firefox-esr profiles name them.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "browser/profile_files.h"
#include "browser/profile_version.h"
#include "store/profile_manifest.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

// Paths are relative to the profile directory, and the type selects the set of names: edge follows
// Chromium's, and a directory called Cache in a Firefox profile is kept.
TEST(ProfileFiles, CachesCrashReportsAndLocksAreLeftOutAndTheUsersDataKept) {
  struct Case {
    const char* type;
    const char* path;
    bool leftOut;
  };
  // Near misses stand beside the matches. Default/Cache is left out with all beneath it, yet
  // Default/Cachet stays, so a name has to match as a whole component;
  // Default/Extensions/abc/1.0/Cache/x stays too, so it also has to stand at the right depth. Lock
  // files and .lumoset-stderr count only at the top of the directory.
  const Case cases[] = {
      // Chromium's user-data directory and its profiles.
      {"chrome", "SingletonLock", true},
      // What the last browser run wrote to its standard error is this machine's, for either type.
      {"chrome", ".lumoset-stderr", true},
      {"firefox", ".lumoset-stderr", true},
      {"chrome", "Default/.lumoset-stderr", false},
      {"chrome", "SingletonCookie", true},
      {"chrome", "SingletonSocket", true},
      {"chrome", "Default/SingletonLock", false},  // only the user-data directory's own lock
      {"chrome", "Default/Cache", true},
      {"chrome", "Default/Cache/Cache_Data/data_0", true},
      {"chrome", "Default/Code Cache/js/index", true},
      {"chrome", "Profile 1/GPUCache", true},
      {"chrome", "GrShaderCache", true},
      {"chrome", "ShaderCache/data_1", true},
      {"chrome", "GraphiteDawnCache", true},
      {"chrome", "Default/DawnWebGPUCache", true},
      {"chrome", "Default/DawnGraphiteCache/index", true},
      {"chrome", "Default/Service Worker/CacheStorage/abc", true},
      {"chrome", "Default/Service Worker/ScriptCache", true},
      {"chrome", "Default/Service Worker/Database", false},
      {"chrome", "Crashpad/settings.dat", true},
      {"chrome", "Crash Reports", true},
      {"chrome", "BrowserMetrics", true},
      {"chrome", "BrowserMetrics-spare.pma", true},
      {"chrome", "Safe Browsing/UrlMalware.store", true},
      {"chrome", "component_crx_cache", true},
      {"chrome", "optimization_guide_model_store/1/model", true},
      {"edge", "Default/Cache", true},
      {"chrome", "Local State", false},
      {"chrome", "Last Version", false},
      {"chrome", "Default/Cookies", false},
      {"chrome", "Default/Login Data", false},
      {"chrome", "Default/Local Storage/leveldb/000003.log", false},
      {"chrome", "Default/Extensions/abc/1.0/Cache/x", false},  // an extension's own files
      {"chrome", "Default/IndexedDB/https_example.com_0.indexeddb.leveldb/CURRENT", false},
      {"chrome", "Default/Cachet", false},
      // Firefox's profile directory.
      {"firefox", "cache2/entries/ABC", true},
      {"firefox", "startupCache/startupCache.8.little", true},
      {"firefox", "safebrowsing", true},
      {"firefox", "crashes/store.json.mozlz4", true},
      {"firefox", "minidumps", true},
      {"firefox", "lock", true},
      {"firefox", ".parentlock", true},
      {"firefox", "places.sqlite", false},
      {"firefox", "cookies.sqlite", false},
      {"firefox", "compatibility.ini", false},
      {"firefox", "storage/default/https+++example.com/ls/data.sqlite", false},
      {"firefox", "Cache", false},  // Chromium's names mean nothing in a Firefox profile
      {"firefox", "storage/lock", false},
  };
  for (const Case& c : cases) {
    // The type and path are streamed because a single loop covers the table and the failing row
    // could not be told otherwise.
    EXPECT_EQ(leftOutOfProfileCopy(c.type, c.path), c.leftOut) << c.type << " " << c.path;
  }
}

// The two halves belong together: versionInText takes the version out of a browser's own words,
// and compareVersions puts two such versions in order.
TEST(ProfileVersion, VersionsAreReadFromWhatTheBrowsersWriteAndComparedNumberByNumber) {
  struct Text {
    const char* text;
    std::optional<std::string> version;
  };
  // The first dotted number wins, so "Debian 12.4" later in the line is ignored. Letters attached
  // to it are cut off, turning 115.6.0esr into 115.6.0, and a lone 12 without a dot is no version.
  const Text texts[] = {
      {"Chromium 120.0.6099.224 built on Debian 12.4, running on Debian 12.4", "120.0.6099.224"},
      {"Mozilla Firefox 115.6.0esr", "115.6.0"},
      {"Google Chrome 121.0.6167.85 \n", "121.0.6167.85"},
      {"Microsoft Edge 120.0.2210.144 unknown", "120.0.2210.144"},
      {"no version here 12", std::nullopt},
      {"", std::nullopt},
  };
  for (const Text& t : texts) EXPECT_EQ(versionInText(t.text), t.version) << t.text;

  struct Order {
    const char* a;
    const char* b;
    int sign;
  };
  // Parts are compared as numbers: 115.6.0 is older than 115.10.0 because 6 is less than 10,
  // although plain text order would say the opposite. Missing parts count as zero, so 120 equals
  // 120.0.0 but is older than 120.0.1.
  const Order orders[] = {
      {"120.0.6099.224", "120.0.6099.224", 0},
      {"121.0.1", "120.9.9", 1},
      {"115.6.0", "115.10.0", -1},
      {"120", "120.0.0", 0},
      {"120.0.1", "120", 1},
      {"9.0", "10.0", -1},
  };
  for (const Order& o : orders) {
    const int c = compareVersions(o.a, o.b);
    // Reduces the result to -1, 0 or 1, so compareVersions is bound only by its sign and may
    // return any magnitude.
    EXPECT_EQ((c > 0) - (c < 0), o.sign) << o.a << " vs " << o.b;
  }
}

// The type decides which file is read: Last Version, which holds nothing but the version, or the
// LastVersion line of Firefox's compatibility.ini.
TEST(ProfileVersion, AProfileRecordsTheVersionThatLastWroteIt) {
  testsupport::Sandbox sandbox;
  const std::filesystem::path chromium = sandbox.root() / "chromium";
  const std::filesystem::path firefox = sandbox.root() / "firefox";
  // Nothing has been written under this path yet; a profile without a version file gives no
  // version and is not an error.
  EXPECT_EQ(profileBrowserVersion("chrome", chromium.string()), std::nullopt);
  testsupport::writeText(chromium / "Last Version", "120.0.6099.224");
  EXPECT_EQ(profileBrowserVersion("chrome", chromium.string()), "120.0.6099.224");
  // The value runs on past the version, so reading has to stop at the underscore:
  // 115.6.0_20231211204526/20231211204526 yields 115.6.0. The carriage returns check that Windows
  // line ends do not hide the key.
  testsupport::writeText(firefox / "compatibility.ini",
                         "[Compatibility]\r\nLastVersion=115.6.0_20231211204526/20231211204526\r\n"
                         "LastOSABI=Linux_x86_64-gcc3\r\n");
  EXPECT_EQ(profileBrowserVersion("firefox", firefox.string()), "115.6.0");
  // The file is there but lacks the LastVersion line, which must give the same answer as no file
  // at all.
  testsupport::writeText(firefox / "compatibility.ini", "[Compatibility]\nLastOSABI=Linux\n");
  EXPECT_EQ(profileBrowserVersion("firefox", firefox.string()), std::nullopt);
}

// The round trip covers each field set here, including a remark outside ASCII, before the refusals
// are tried.
TEST(ProfileManifest, ReadsBackWhatItWritesAndRefusesWhatIsNotOne) {
  ProfileManifest manifest;
  manifest.browserType = "firefox";
  manifest.browserVersion = "115.6.0";
  manifest.settings.remark = "工作账号";
  manifest.settings.startUrls = {"https://example.com/"};
  manifest.settings.automation = true;
  manifest.exported = "2026-12-18T03:16:25Z";
  const std::string text = encodeManifest(manifest);
  // Pins the order of the first members: these 52 characters reach through the key browserVersion.
  // Alphabetical order would put browserType ahead of format, so the encoder must not sort its
  // keys.
  EXPECT_EQ(text.substr(0, 52), R"({"format":1,"browserType":"firefox","browserVersion")");
  const Result<ProfileManifest> back = decodeManifest(text);
  // Fatal, because back is dereferenced from here on; the error's text is read only on failure.
  ASSERT_TRUE(back) << back.error().text;
  EXPECT_EQ(back->browserType, "firefox");
  EXPECT_EQ(back->browserVersion, "115.6.0");
  EXPECT_EQ(back->settings, manifest.settings);
  EXPECT_EQ(back->exported, manifest.exported);

  // Each text fails in its own way: empty, not an object, members missing, another format number,
  // or a member of the wrong type. The last one has sound outer members and a bad startUrls inside
  // settings, which must come back as a failed result and not escape as an exception.
  for (const char* bad : {"", "[]", "{}", R"({"format":2,"browserType":"chrome"})", R"({"format":1})",
                          R"({"format":"1","browserType":"chrome"})", R"({"format":1,"browserType":7})",
                          R"({"format":1,"browserType":"chrome","settings":{"startUrls":"x"}})"}) {
    EXPECT_FALSE(decodeManifest(bad)) << bad;
  }
  // The least that is accepted: format and browserType are enough. A null version reads as none,
  // and absent settings read as empty ones.
  const Result<ProfileManifest> plain = decodeManifest(R"({"format":1,"browserType":"chrome","browserVersion":null})");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->browserVersion, std::nullopt);
  EXPECT_TRUE(plain->settings.empty());
}

}  // namespace
}  // namespace lumoset
