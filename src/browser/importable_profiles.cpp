#include "browser/importable_profiles.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "browser/browser_state.h"
#include "browser/profile_files.h"
#include "platform/directories.h"
#include "platform/file_info.h"
#include "platform/files.h"
#include "platform/files_inside.h"
#include "platform/paths.h"
#include "platform/tree_copy.h"

namespace lumoset {
namespace {

// A Local State or profiles.ini larger than this is not read.
constexpr std::uint64_t kMaxListBytes = 32ull << 20;

struct ChromiumBrowser {
  const char* browser;
  const char* type;
  const char* configDir;   // below the configuration home
  const char* snapDir;     // below the home directory, where the browser's snap keeps it; or null
  const char* flatpakId;   // its Flatpak's application id
  const char* windowsDir;  // below Local AppData, where the Windows build keeps it
};

// The snaps' places are those the snaps give the browsers: Chromium's keeps its user-data
// directory in the snap's common directory, the others in the snap's own ~/.config.
constexpr ChromiumBrowser kChromiumBrowsers[] = {
    {"Google Chrome", "chrome", "google-chrome", nullptr, "com.google.Chrome", "Google/Chrome/User Data"},
    {"Chromium", "chrome", "chromium", "snap/chromium/common/chromium", "org.chromium.Chromium", "Chromium/User Data"},
    {"Microsoft Edge", "edge", "microsoft-edge", nullptr, "com.microsoft.Edge", "Microsoft/Edge/User Data"},
    {"Brave", "chrome", "BraveSoftware/Brave-Browser", "snap/brave/current/.config/BraveSoftware/Brave-Browser",
     "com.brave.Browser", "BraveSoftware/Brave-Browser/User Data"},
    {"Vivaldi", "chrome", "vivaldi", "snap/vivaldi/current/.config/vivaldi", "com.vivaldi.Vivaldi",
     "Vivaldi/User Data"},
};

// The type of the profiles a Firefox profiles.ini lists.
constexpr char kFirefoxType[] = "firefox";

// One element, whichever separators the system has ('\\' as well on Windows).
bool plainElement(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         std::none_of(name.begin(), name.end(), platform::isSeparator) && name.find('\0') == std::string_view::npos;
}

std::optional<std::string> readSmallFile(const std::string& path) {
  const Result<std::uint64_t> size = platform::fileSize(path);
  if (!size || *size > kMaxListBytes) return std::nullopt;
  Result<std::string> text = platform::readFile(path);
  if (!text) return std::nullopt;
  return std::move(text).value();
}

// Default first, then "Profile 2" before "Profile 10": shorter names first, then by their bytes.
bool chromiumOrder(const std::string& a, const std::string& b) {
  if ((a == "Default") != (b == "Default")) return a == "Default";
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

std::string trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::uint64_t sizeOf(const std::string& path) {
  const Result<std::uint64_t> size = platform::fileSize(path);
  return size ? *size : 0;
}

void addChromium(std::vector<ImportableProfile>& found, const std::string& browser, const std::string& type,
                 const std::string& userDataDir, bool measure) {
  if (!platform::isDirectory(userDataDir)) return;
  const std::string localStatePath = platform::joinPath({userDataDir, "Local State"});
  std::vector<std::pair<std::string, std::string>> profiles;
  // Read as the import copies it: never through a link.
  if (const Result<std::optional<std::string>> localState =
          platform::readFileInside(userDataDir, "Local State", kMaxListBytes);
      localState && *localState) {
    profiles = chromiumProfileNames(**localState);
  }
  // Without a Local State naming it, a profile is known by its directory and its Preferences.
  if (const Result<std::vector<std::string>> dirs = platform::listDirectories(userDataDir)) {
    for (const std::string& dir : *dirs) {
      if (dir != "Default" && !dir.starts_with("Profile ")) continue;
      if (std::any_of(profiles.begin(), profiles.end(), [&](const auto& p) { return p.first == dir; })) continue;
      if (platform::exists(platform::joinPath({userDataDir, dir, "Preferences"}))) profiles.emplace_back(dir, dir);
    }
  }
  std::sort(profiles.begin(), profiles.end(),
            [](const auto& a, const auto& b) { return chromiumOrder(a.first, b.first); });
  const bool running = heldByRunningBrowser(type, userDataDir);
  for (const auto& [dir, name] : profiles) {
    const std::string path = platform::joinPath({userDataDir, dir});
    if (!platform::isDirectory(path)) continue;
    ImportableProfile profile{browser, type, name, path, 0, running, userDataDir, dir};
    if (measure) {
      // Measured as the copy holds it: the profile as the instance's Default.
      const Result<platform::TreeSize> tree = platform::measureTree(path, [&type](std::string_view relative) {
        return leftOutOfProfileCopy(type, "Default/" + std::string(relative));
      });
      if (tree) profile.size = tree->bytes;
      profile.size += sizeOf(localStatePath) + sizeOf(platform::joinPath({userDataDir, "Last Version"}));
    }
    found.push_back(std::move(profile));
  }
}

void addFirefox(std::vector<ImportableProfile>& found, const std::string& browser, const std::string& dir,
                bool measure) {
  const std::optional<std::string> ini = readSmallFile(platform::joinPath({dir, "profiles.ini"}));
  if (!ini) return;
  for (const auto& [name, path] : firefoxProfiles(*ini, dir)) {
    if (!platform::isDirectory(path)) continue;
    const std::string& where = path;  // a lambda may not capture a structured binding
    if (std::any_of(found.begin(), found.end(), [&where](const ImportableProfile& p) { return p.path == where; })) {
      continue;
    }
    ImportableProfile profile{browser, kFirefoxType, name, path, 0, heldByRunningBrowser(kFirefoxType, path), "", ""};
    if (measure) {
      const Result<platform::TreeSize> tree = platform::measureTree(
          path, [](std::string_view relative) { return leftOutOfProfileCopy(kFirefoxType, relative); });
      if (tree) profile.size = tree->bytes;
    }
    found.push_back(std::move(profile));
  }
}

// The Windows builds: each user-data directory below Local AppData, Firefox's profiles.ini in
// the roaming AppData (its relative paths written with either separator). No snaps or
// Flatpaks there.
std::vector<ImportableProfile> windowsProfiles(const ProfilePlaces& places, bool measure) {
  std::vector<ImportableProfile> found;
  if (!places.localAppData.empty()) {
    for (const ChromiumBrowser& b : kChromiumBrowsers) {
      addChromium(found, b.browser, b.type, platform::joinPath({places.localAppData, b.windowsDir}), measure);
    }
  }
  if (!places.appData.empty()) {
    addFirefox(found, "Firefox", platform::joinPath({places.appData, "Mozilla/Firefox"}), measure);
  }
  return found;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> chromiumProfileNames(const std::string& localState) {
  std::vector<std::pair<std::string, std::string>> out;
  const nlohmann::json state = nlohmann::json::parse(localState, nullptr, false);
  if (!state.is_object()) return out;
  const auto profile = state.find("profile");
  if (profile == state.end() || !profile->is_object()) return out;
  const auto cache = profile->find("info_cache");
  if (cache == profile->end() || !cache->is_object()) return out;
  for (const auto& [dir, entry] : cache->items()) {
    if (!plainElement(dir)) continue;
    std::string name = dir;
    if (entry.is_object()) {
      if (const auto shown = entry.find("name");
          shown != entry.end() && shown->is_string() && !shown->get_ref<const std::string&>().empty()) {
        name = shown->get<std::string>();
      }
    }
    out.emplace_back(dir, std::move(name));
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> firefoxProfiles(const std::string& profilesIni,
                                                                 const std::string& dir) {
  struct Section {
    std::string name, path;
    bool relative = false;
    bool profile = false;
  };
  std::vector<Section> sections;
  std::size_t start = 0;
  while (start < profilesIni.size()) {
    std::size_t end = profilesIni.find('\n', start);
    if (end == std::string::npos) end = profilesIni.size();
    const std::string line = trimmed(std::string_view(profilesIni).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      const std::string title = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      sections.push_back(Section{});
      sections.back().profile = title.starts_with("Profile");
      continue;
    }
    if (sections.empty()) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = trimmed(std::string_view(line).substr(0, equals));
    const std::string value = trimmed(std::string_view(line).substr(equals + 1));
    Section& section = sections.back();
    if (key == "Name") section.name = value;
    if (key == "Path") section.path = value;
    if (key == "IsRelative") section.relative = value == "1";
  }
  std::vector<std::pair<std::string, std::string>> out;
  for (const Section& section : sections) {
    if (!section.profile || section.path.empty() || section.path.find('\0') != std::string::npos) continue;
    std::string path;
    if (section.relative) {
      path = platform::joinPath({dir, section.path});
    } else if (platform::isAbsolute(section.path)) {
      path = platform::cleanPath(section.path);
    } else {
      continue;
    }
    out.emplace_back(section.name.empty() ? platform::lastElement(path) : section.name, path);
  }
  return out;
}

std::string localStateForDefault(const std::string& sourceLocalState, const std::string& sourceDirectory,
                                 const std::string& name) {
  nlohmann::ordered_json state = nlohmann::ordered_json::parse(sourceLocalState, nullptr, false);
  if (!state.is_object()) state = nlohmann::ordered_json::object();
  if (!state["profile"].is_object()) state["profile"] = nlohmann::ordered_json::object();
  nlohmann::ordered_json& profile = state["profile"];
  nlohmann::ordered_json entry = nlohmann::ordered_json::object();
  if (const auto cache = profile.find("info_cache"); cache != profile.end() && cache->is_object()) {
    if (const auto own = cache->find(sourceDirectory); own != cache->end() && own->is_object()) entry = *own;
  }
  if (!entry.contains("name")) entry["name"] = name;
  profile["info_cache"] = nlohmann::ordered_json::object({{"Default", entry}});
  profile["last_used"] = "Default";
  if (profile.contains("profiles_order")) profile["profiles_order"] = nlohmann::ordered_json::array({"Default"});
  // The other profiles of the source were last active there, not here.
  if (profile.contains("last_active_profiles")) {
    profile["last_active_profiles"] = nlohmann::ordered_json::array({"Default"});
  }
  return state.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::vector<ImportableProfile> findImportableProfiles(const ProfilePlaces& places, bool measure) {
  if (!places.localAppData.empty() || !places.appData.empty()) return windowsProfiles(places, measure);
  std::vector<ImportableProfile> found;
  if (places.home.empty()) return found;
  const std::string configHome =
      places.configHome.empty() ? platform::joinPath({places.home, ".config"}) : places.configHome;
  for (const ChromiumBrowser& b : kChromiumBrowsers) {
    addChromium(found, b.browser, b.type, platform::joinPath({configHome, b.configDir}), measure);
    if (b.snapDir) {
      addChromium(found, std::string(b.browser) + " (Snap)", b.type, platform::joinPath({places.home, b.snapDir}),
                  measure);
    }
    addChromium(found, std::string(b.browser) + " (Flatpak)", b.type,
                platform::joinPath({places.home, ".var/app", b.flatpakId, "config", b.configDir}), measure);
  }
  addFirefox(found, "Firefox", platform::joinPath({places.home, ".mozilla/firefox"}), measure);
  // Newer Firefox releases keep new profiles under the configuration home (Debian's firefox-esr
  // 153 makes its first profile there).
  addFirefox(found, "Firefox", platform::joinPath({configHome, "mozilla/firefox"}), measure);
  addFirefox(found, "Firefox (Snap)", platform::joinPath({places.home, "snap/firefox/common/.mozilla/firefox"}),
             measure);
  addFirefox(found, "Firefox (Flatpak)",
             platform::joinPath({places.home, ".var/app/org.mozilla.firefox/.mozilla/firefox"}), measure);
  return found;
}

}  // namespace lumoset
