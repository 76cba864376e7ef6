// What of a profile a copy or an archive leaves out, as paths of Debian's chromium and
// firefox-esr profiles name them.
#include <gtest/gtest.h>

#include <string>

#include "browser/profile_files.h"

namespace lumoset {
namespace {

TEST(ProfileFiles, CachesCrashReportsAndLocksAreLeftOutAndTheUsersDataKept) {
  struct Case {
    const char* type;
    const char* path;
    bool leftOut;
  };
  const Case cases[] = {
      // Chromium's user-data directory and its profiles.
      {"chrome", "SingletonLock", true},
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
    EXPECT_EQ(leftOutOfProfileCopy(c.type, c.path), c.leftOut) << c.type << " " << c.path;
  }
}

}  // namespace
}  // namespace lumoset
