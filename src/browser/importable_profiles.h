#pragma once
// The profiles of the browsers installed for this user, as they can be copied into an
// instance: the Chromium family's (Google Chrome, Chromium, Microsoft Edge, Brave, Vivaldi),
// each user-data directory's profiles with the names its Local State gives them, and
// Firefox's, as its profiles.ini lists them; each where the browser keeps them natively, in a
// snap and in a Flatpak (on Windows, where its Windows build keeps them).
//
// Everything read here comes from outside the program: a directory a Local State names must
// be one path element below its user-data directory, and a file that cannot be read or parsed
// gives no profile rather than a failure.
#include <cstdint>
#include <string>
#include <vector>

namespace lumoset {

// Where the user's browsers keep their profiles: the home directory and $XDG_CONFIG_HOME
// ("" when unset, standing for ~/.config); on Windows, the user's Local AppData and roaming
// AppData folders, where the Windows builds keep them (both "" elsewhere).
struct ProfilePlaces {
  std::string home;
  std::string configHome;
  std::string localAppData = {};
  std::string appData = {};
};

struct ImportableProfile {
  std::string browser;     // "Google Chrome", "Chromium", ..., "Firefox", with " (Snap)" or " (Flatpak)"
  std::string type;        // "chrome", "edge" or "firefox"
  std::string name;        // the profile's name as the browser shows it
  std::string path;        // the profile's directory (Chromium: the profile's own, below userDataDir)
  std::uint64_t size = 0;  // bytes of what a copy holds (caches and locks left out)
  bool running = false;    // the browser holds the profile now
  // Chromium: the user-data directory that holds the profile, its Local State and lock;
  // "" for Firefox.
  std::string userDataDir;
  // Chromium: the profile's own directory name in the user-data directory ("Default",
  // "Profile 1"); "" for Firefox.
  std::string directory;
};

// Every profile found below places (below the AppData folders alone where places name them),
// in the order of the browsers above and, within one user-data directory, Default first and
// then "Profile 2" before "Profile 10"; a Firefox profiles.ini in its own order. With measure
// false, size is left 0 (a walk of every profile takes as long as its files are many).
std::vector<ImportableProfile> findImportableProfiles(const ProfilePlaces& places, bool measure = true);

// The names of the Chromium profiles a Local State's text gives: profile.info_cache's keys,
// each a directory name, with its "name" ({directory, name}); only keys that are one plain
// path element. Empty when the text is no such JSON.
std::vector<std::pair<std::string, std::string>> chromiumProfileNames(const std::string& localState);

// The profiles a Firefox profiles.ini's text lists ({name, path}): its [Profile...] sections
// with a Path, made absolute against dir where IsRelative=1.
std::vector<std::pair<std::string, std::string>> firefoxProfiles(const std::string& profilesIni,
                                                                 const std::string& dir);

// The Local State of an instance made of one profile of a user-data directory: the source's
// (os_crypt and the rest kept) whose profile.info_cache holds only "Default", the source
// profile's entry, with profile.last_used "Default" and profile.profiles_order ["Default"]
// where it was there. sourceDirectory is the profile's directory name in the source; name is
// used for an entry the source lacks. A text that is no JSON object gives a Local State with
// only that entry.
std::string localStateForDefault(const std::string& sourceLocalState, const std::string& sourceDirectory,
                                 const std::string& name);

template <class Json>
void to_json(Json& out, const ImportableProfile& profile) {
  out = Json::object();
  out["browser"] = profile.browser;
  out["type"] = profile.type;
  out["name"] = profile.name;
  out["path"] = profile.path;
  out["size"] = profile.size;
  out["running"] = profile.running;
}

}  // namespace lumoset
