#include "browser/browser_family.h"

#include <array>

#include "browser/automation.h"
#include "browser/browser_state.h"

namespace lumoset {
namespace {

constexpr std::string_view kChromiumTypes[] = {"chrome", "edge"};
constexpr ArgumentForm kChromiumProfileNamedBy[] = {{"--user-data-dir=", true}};
constexpr std::string_view kChromiumProfileChoosers[] = {"user-data-dir"};
constexpr std::string_view kChromiumAutomation[] = {"--remote-debugging-port=0",
                                                    "--remote-debugging-address=127.0.0.1"};
// Chromium keeps some of these beside its profiles in the user-data directory and some in each
// profile (Default, Profile 1, ...): each is matched at either level.
constexpr std::string_view kChromiumEither[] = {
    "Cache",
    "Code Cache",
    "GPUCache",
    "GrShaderCache",
    "ShaderCache",
    "Dawn*Cache",
    "GraphiteDawnCache",
    "Crashpad",
    "Crash Reports",
    "BrowserMetrics*",
    "Safe Browsing",
    "component_crx_cache",
    "optimization_guide_model_store",
};
// Only in the user-data directory itself: the locks of the process that holds it.
constexpr std::string_view kChromiumTop[] = {"Singleton*"};
// Inside a profile's service workers: what they cached, not what they are.
constexpr std::string_view kChromiumWorkerCaches[] = {"CacheStorage", "ScriptCache"};

constexpr std::string_view kFirefoxTypes[] = {"firefox"};
constexpr ArgumentForm kFirefoxProfileNamedBy[] = {{"--profile=", true}, {"--profile", false}, {"-profile", false}};
constexpr std::string_view kFirefoxProfileChoosers[] = {"profile", "p"};
constexpr std::string_view kFirefoxAutomation[] = {"--remote-debugging-port=0"};
constexpr std::string_view kFirefoxTop[] = {"cache2",    "startupCache", "safebrowsing", "crashes",
                                            "minidumps", "lock",         ".parentlock"};

constexpr std::array<BrowserFamily, 2> kFamilies{{
    {
        .name = "chromium",
        .types = kChromiumTypes,
        .profileOption = {"--user-data-dir=", true},
        .profileNamedBy = kChromiumProfileNamedBy,
        .profileChoosers = kChromiumProfileChoosers,
        .helperProcess = {"--type=", true},
        .lockLink = "SingletonLock",  // "<host name>-<pid>"
        .parseLockLink = parseChromiumLock,
        .lockHost = LockHost::HostName,
        .recordLock = "",
        .heldOpenLock = "lockfile",  // in its user-data directory
        // SIGTERM is the end of the desktop's session to it: it ends at once, without writing
        // what it still holds. SIGINT makes it quit as from its menu.
        .quitRequest = platform::Signal::Interrupt,
        .proxyPlace = ProxyPlace::Switch,
        .proxySwitch = "--proxy-server=",
        .automationArguments = kChromiumAutomation,
        .portFile = kDevToolsPortFile,
        .parsePortFile = parseDevToolsActivePort,
        .leftOut = {kChromiumTop, kChromiumEither, kChromiumWorkerCaches},
        .versionFile = "Last Version",  // in its user-data directory: "120.0.6099.224"
        .versionLine = "",
        .profilesInUserDataDir = true,
    },
    {
        .name = "firefox",
        .types = kFirefoxTypes,
        .profileOption = {"--profile", false},
        .profileNamedBy = kFirefoxProfileNamedBy,
        .profileChoosers = kFirefoxProfileChoosers,
        .helperProcess = {"-contentproc", false},
        .lockLink = "lock",  // "<address>:+<pid>"
        .parseLockLink = parseFirefoxLock,
        .lockHost = LockHost::LocalAddress,
        .recordLock = ".parentlock",
        .heldOpenLock = "parent.lock",
        // It has no request it quits on with its data written: it ends at once on either.
        .quitRequest = platform::Signal::Terminate,
        .proxyPlace = ProxyPlace::UserJs,
        .proxySwitch = "",
        .automationArguments = kFirefoxAutomation,
        .portFile = kBiDiServerFile,
        .parsePortFile = parseWebDriverBiDiServer,
        .leftOut = {kFirefoxTop, {}, {}},
        .versionFile = "compatibility.ini",  // "LastVersion=115.6.0_20231211204526/20231211204526"
        .versionLine = "LastVersion=",
        .profilesInUserDataDir = false,
    },
}};

// A type of no family: never started nor driven, its browser asked to quit as any program is;
// its profile otherwise taken for a Chromium one.
constexpr BrowserFamily kUnknownType = [] {
  BrowserFamily family = kFamilies[0];
  family.name = "";
  family.types = {};
  family.profileOption = {};
  family.profileNamedBy = {};
  family.profileChoosers = {};
  family.helperProcess = {};
  family.quitRequest = platform::Signal::Terminate;
  family.automationArguments = {};
  family.portFile = "";
  family.parsePortFile = nullptr;
  return family;
}();

}  // namespace

std::span<const BrowserFamily> browserFamilies() { return kFamilies; }

const BrowserFamily& familyOf(std::string_view browserType) {
  for (const BrowserFamily& family : kFamilies) {
    for (const std::string_view type : family.types) {
      if (type == browserType) return family;
    }
  }
  return kUnknownType;
}

}  // namespace lumoset
